#!/usr/bin/env python3
"""Writes the seed inputs of the toolkit operations fuzz target
(kglui_ops_fuzz.cpp) into fuzz/corpus/kglui_ops/: short operation sequences
that build a small tree of every class, open editors, pop-ups, menus and
boxes, send input, and let the application's callbacks delete or rebuild the
window while the toolkit dispatches, and windowed tables whose filler changes
the table while it fills. The operation numbers and their argument bytes
follow run_operation in the target."""

import os
import sys

CREATE, ADD, INSERT, REMOVE, DELETE, COPY, READ, PART, EDITOR, CONTEXT, BOX, POPUP, CLICK, MOUSE, KEY, CHAR, \
    FOCUS, FRAME, QUEUES, APP, ITEM_CALLBACK, SETTER, TOP, ACTION = range(24)

CLASSES = ["button", "toggle", "label", "slider", "combo", "line", "icon", "list", "widget", "widget_gl",
           "pan_zoom_slider", "time_bar", "color_picker", "slider_2d", "slider_ltc", "tab_widget", "table", "menu",
           "contextual_menu", "list_item", "popup", "plain_label"]

# Mouse kinds of the MOUSE and CLICK operations (index into the target's table).
PRESS, RELEASE, DRAG, DOUBLE, WHEEL_FORWARD, WHEEL_BACKWARD = range(6)
# Key indexes into the target's key table.
RETURN, ESCAPE, TAB, BACKSPACE, DELETE_KEY, LEFT, UP, RIGHT, DOWN, F2, KEY_A, KEY_C, KEY_V = range(13)
# Application actions.
NOTHING, DELETE_TARGET, REMOVE_FIRST_TOP, REBUILD_ROOT, READ_INTO_TARGET, CLEAR_TARGET, RUN_QUEUES = range(7)
# An operation byte from 240 on makes a windowed table with a scripted filler.
WINDOWED_TABLE = 240
# Steps of a filler script, each (argument byte, step).
F_NOTHING, F_ROWS, F_COLUMNS, F_CELL_EVENT, F_SELECTION, F_WINDOWED, F_ROW_HEIGHT, F_REFILL, F_LAYOUT, \
    F_DELETE_CELL, F_DELETE_ROW, F_NEW_FILLER, F_KEY, F_SCROLL, F_QUEUES, F_FIT = range(16)


def windowed_table(slot, rows_byte, columns_byte, how, steps, width=200, height=120, id_byte=1):
    """Operation bytes of a windowed table (rows_byte * 4 rows) whose filler follows `steps`, a list
    of (argument, step) pairs, added to the root window."""
    script = sum(([arg, step] for arg, step in steps), [])
    return [WINDOWED_TABLE, slot, id_byte, rows_byte, columns_byte, how, len(script)] + script + [width - 60,
                                                                                                (height - 40) * 2]


def create(kind, slot, id_byte=1):
    return [CREATE, CLASSES.index(kind), slot, id_byte]


def add(child, parent):
    return [ADD, child, parent, 0]


def tree_of_everything():
    """Slot 0 is the root window; one item of each class goes into it."""
    ops = []
    for n, kind in enumerate(CLASSES):
        slot = 1 + n % 11
        ops += create(kind, slot, n) + add(slot, 0)
    return ops


def seeds():
    out = {}
    everything = tree_of_everything()
    out["every_class_drawn_and_clicked"] = everything + [FRAME] + sum(
        ([CLICK, 0, (37 * i) % 256, (53 * i) % 256, 0, PRESS] for i in range(12)), []) + [FRAME]
    for kind in CLASSES:
        base = create(kind, 1, 7) + add(1, 0) + [FRAME]
        out["one_" + kind] = (base + [CLICK, 1, 5, 5, 0, PRESS, CLICK, 1, 5, 5, 0, DOUBLE, KEY, DOWN, 0, KEY, RETURN,
                                      0, MOUSE, 1, 6, 6, 2, WHEEL_BACKWARD, EDITOR, 1, 0, CHAR, ord("x"), KEY, RETURN,
                                      0, FRAME, READ, 1, 0, 1, FRAME, COPY, 1, 2, ADD, 2, 0, 0, FRAME, DELETE, 1,
                                      FRAME])
    # The application rebuilds or closes the window from its mouse callback
    # while the walk up the parents goes on.
    for action in (DELETE_TARGET, REMOVE_FIRST_TOP, REBUILD_ROOT, CLEAR_TARGET):
        nested = create("widget", 1, 2) + add(1, 0) + create("label", 2, 3) + add(2, 1) + [SETTER, 1, 198, 150, SETTER, 2, 102, 20]
        out["mouse_callback_action_%d" % action] = (nested + [APP, 0, action, 1, FRAME, MOUSE, 2, 3, 3, 2,
                                                             WHEEL_FORWARD, CLICK, 2, 3, 3, 0, PRESS, FRAME])
        out["event_callback_action_%d" % action] = (nested + [APP, action, 0, 1, EDITOR, 2, 0, CHAR, ord("a"), KEY,
                                                             RETURN, 0, FRAME, CLICK, 1, 2, 2, 0, DOUBLE, FRAME])
        out["item_callback_action_%d" % action] = (create("slider", 3, 4) + add(3, 0) + [ITEM_CALLBACK, 3, action,
                                                   APP, 0, 0, 3, FRAME, MOUSE, 3, 10, 4, 0, DRAG, KEY, F2, 0, CHAR,
                                                   ord("5"), KEY, RETURN, 0, QUEUES, FRAME])
    # A scroll bar event queued after an edit whose callback closes the window.
    out["scroll_after_close"] = (create("label", 1, 2) + add(1, 0) + [SETTER, 0, 198, 60] +
                                 sum((create("button", 2 + i, 10 + i) + add(2 + i, 0) for i in range(6)), []) +
                                 [ITEM_CALLBACK, 1, REMOVE_FIRST_TOP, EDITOR, 1, 0, CHAR, ord("z"), MOUSE, 0, 5, 5, 0,
                                  WHEEL_BACKWARD, KEY, RETURN, 0, QUEUES, FRAME])
    # Tables and tab widgets: parts read from text, then input and setters.
    for kind in ("table", "tab_widget"):
        for part in range(6):
            out["%s_inner_%d" % (kind, part)] = (create(kind, 1, 5) + add(1, 0) + [FRAME, PART, 1, part, 2, READ, 2,
                                                1, FRAME, CLICK, 1, 20, 8, 0, PRESS, SETTER, 1, part, part + 1,
                                                FRAME, READ, 2, 2, FRAME, SETTER, 1, 4, 3, FRAME, DELETE, 1, FRAME])
    # A list: everything selected and removed, sub-entries included.
    out["list_remove_all"] = (create("list", 1, 6) + add(1, 0) + [SETTER, 1, 0, 2, SETTER, 1, 1, 1, FRAME,
                              SETTER, 1, 2, 9, SETTER, 1, 1, 0, FRAME, KEY, KEY_A, 1, KEY, DELETE_KEY, 0, FRAME])
    # A combo whose entries change while its drop-down is open.
    out["combo_changes_while_open"] = (create("combo", 1, 6) + add(1, 0) + [FRAME, EDITOR, 1, 0, SETTER, 1, 0, 0,
                                       SETTER, 1, 1, 7, SETTER, 1, 1, 8, CLICK, 0, 60, 60, 0, PRESS, KEY, DOWN, 0,
                                       KEY, RETURN, 0, EDITOR, 1, 0, SETTER, 1, 0, 0, KEY, ESCAPE, 0, SETTER, 1, 1, 3,
                                       FRAME])
    # Menus, contextual menus, pop-ups and message boxes.
    out["menus_and_boxes"] = (create("menu", 1, 8) + add(1, 0) + create("label", 2, 9) + add(2, 0) +
                              [CONTEXT, 2, 0, CLICK, 0, 100, 40, 0, PRESS, FRAME, POPUP, 1, 2, CLICK, 1, 4, 4, 0,
                               PRESS, MOUSE, 1, 30, 30, 0, DRAG, POPUP, 0, 3, BOX, 4, KEY, TAB, 0, KEY, RETURN, 0,
                               BOX, 5, APP, DELETE_TARGET, 0, 0, CLICK, 0, 60, 60, 0, PRESS, FRAME] +
                              create("popup", 3, 0) + [POPUP, 3, 1, FRAME, CLICK, 0, 250, 250, 0, PRESS, FRAME])
    # Copies of items that live in a container outlive it.
    out["copies_outlive_their_container"] = (create("widget", 1, 2) + add(1, 0) +
                                             sum((create(k, 2 + i, 20 + i) + add(2 + i, 1) + [COPY, 2 + i, 8 + (i % 3)]
                                                  for i, k in enumerate(["label", "button", "toggle", "combo",
                                                                         "slider", "icon"])), []) +
                                             [DELETE, 1, FRAME, ADD, 8, 0, 0, ADD, 9, 0, 0, FRAME])
    # Windowed tables whose filler changes the table while it fills: on the first draw, after
    # scrolling, on a new column, on a refill through the application's callback, on a click.
    scroll = [MOUSE, 1, 100, 60, 0, WHEEL_BACKWARD, MOUSE, 1, 100, 60, 0, WHEEL_BACKWARD]
    ways = {
        "rows": [(3, F_NOTHING), (1, F_ROWS), (200, F_ROWS)],
        "columns": [(1, F_COLUMNS), (4, F_COLUMNS), (2, F_COLUMNS)],
        "selection": [(130, F_CELL_EVENT), (1, F_SELECTION), (3, F_CELL_EVENT), (2, F_KEY), (5, F_QUEUES)],
        "mode": [(0, F_WINDOWED), (9, F_ROW_HEIGHT), (0, F_WINDOWED)],
        "deleted": [(0, F_DELETE_CELL), (0, F_NOTHING), (0, F_DELETE_ROW), (0, F_DELETE_CELL)],
        "nested": [(0, F_NEW_FILLER), (1, F_REFILL), (0, F_LAYOUT), (200, F_SCROLL), (1, F_LAYOUT), (5, F_FIT)],
    }
    for name, steps in ways.items():
        table_ops = windowed_table(1, 20, 3, 1, steps)
        out["windowed_filler_" + name] = (table_ops + [FRAME] + scroll + [FRAME, SETTER, 1, 4, 3, FRAME,
                                          CLICK, 1, 30, 40, 0, PRESS, KEY, DOWN, 0, FRAME, DELETE, 1, FRAME])
    # The application's callback on a selection changes the table while a
    # selection made by the filler is sent.
    out["windowed_filler_callback"] = ([APP, REMOVE_FIRST_TOP, 0, 1] + windowed_table(
        1, 20, 2, 2, [(3, F_CELL_EVENT), (0, F_QUEUES), (2, F_ROWS), (0, F_QUEUES)]) + [FRAME, CLICK, 1, 40, 30, 0,
                                                                                       PRESS, QUEUES, FRAME])
    # A window that is a top container and on the window stack.
    out["top_container_on_stack"] = [TOP, 3, 10, 40, 40, BOX, 6, FOCUS, 3, FRAME, ACTION, REBUILD_ROOT, FRAME]
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "kglui_ops")
    os.makedirs(folder, exist_ok=True)
    for name, ops in seeds().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(b % 256 for b in ops))


if __name__ == "__main__":
    main()
