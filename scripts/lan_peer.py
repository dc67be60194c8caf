#!/usr/bin/env python3
"""What another host of the LAN sends to a station (run by scripts/lan_test.sh, only inside the
network namespaces it made).

  lan_peer.py logflood HOST SECONDS   log records to UDP 55507 of HOST, as fast as it can
  lan_peer.py device HOST ID LABEL    one device record to UDP 61061 of HOST (an address or the group)
  lan_peer.py request HOST            one request for every device to UDP 61062 of HOST
  lan_peer.py junk HOST SECONDS BYTES_PER_SECOND
                                      records of ever new made-up devices (ids from 100000) to UDP
                                      61061 of HOST (the group), at about that rate
  lan_peer.py requestflood HOST RATE SECONDS
                                      requests for every device to UDP 61062 of HOST (the group),
                                      RATE a second
  lan_peer.py cut HOST ID LABEL       datagrams to UDP 61061 of HOST holding the record of device ID
                                      cut inside its label (after LABEL, without line end and closing
                                      tags), and of device ID + 1 cut inside its signal after "0."
"""
import socket
import sys
import time


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace("\n", "&#xA;")


def log_record(n):
    body = "flooded record %d " % n + "x" * 900
    return ("<id>\n%d\n</id>\n<time>\n2024 3 2 5 9 5 7 42\n</time>\n<module>\nflood\n</module>\n"
            "<level>\n0\n</level>\n<message>\n%s\n</message>\n<server_name>\nforgedstation\n</server_name>\n"
            % (n, escape(body))).encode()


def logflood(host, seconds):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    end = time.monotonic() + seconds
    n = 0
    sent = 0
    while time.monotonic() < end:
        for _ in range(100):
            try:
                sent += s.sendto(log_record(n), (host, 55507))
            except OSError:
                pass
            n += 1
    print("sent %d records, %d bytes" % (n, sent))


def device_element(ident, label):
    return ("<mmi_cmd>\n<cmd>\n<cmd_ci>\n%d\n</cmd_ci>\n<cmd_ud>\n%s\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n"
            % (ident, escape(label)))


def send_once(host, port, payload):
    multicast_socket().sendto(payload, (host, port))


def paced(seconds, rate, send):
    """Calls send() for SECONDS while what it returned so far (bytes, datagrams) stays within RATE a
    second; returns the total."""
    start = time.monotonic()
    sent = 0
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            break
        if sent > rate * (now - start):
            time.sleep(0.002)
            continue
        sent += send()
    return sent


def multicast_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    return s


def junk(host, seconds, rate):
    s = multicast_socket()
    ident = [100000]

    def send():
        payload = "".join(device_element(ident[0] + k, "Junk %d" % (ident[0] + k)) for k in range(100)).encode()
        ident[0] += 100
        try:
            return s.sendto(payload, (host, 61061))
        except OSError:
            time.sleep(0.01)
            return 0

    sent = paced(seconds, rate, send)
    print("sent %d junk devices, %d bytes" % (ident[0] - 100000, sent))


def requestflood(host, rate, seconds):
    s = multicast_socket()

    def send():
        try:
            s.sendto(b"request_all_data", (host, 61062))
        except OSError:
            pass
        return 1

    sent = paced(seconds, rate, send)
    print("sent %d requests in %.0f s" % (sent, seconds))


def cut_records(host, ident, label):
    head = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n%d\n</cmd_ci>\n"
    cut_label = (head % ident) + "<cmd_ud>\n" + label
    cut_signal = (head % (ident + 1)) + "<cmd_v>\n0."
    for _ in range(3):
        send_once(host, 61061, cut_label.encode("latin-1"))
        send_once(host, 61061, cut_signal.encode("latin-1"))
        time.sleep(0.1)


def main():
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    if cmd == "logflood":
        logflood(sys.argv[2], float(sys.argv[3]))
    elif cmd == "device":
        for _ in range(3):
            send_once(sys.argv[2], 61061, device_element(int(sys.argv[3]), sys.argv[4]).encode("latin-1"))
            time.sleep(0.1)
    elif cmd == "junk":
        junk(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    elif cmd == "requestflood":
        requestflood(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    elif cmd == "cut":
        cut_records(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif cmd == "request":
        for _ in range(3):
            send_once(sys.argv[2], 61062, b"request_all_data")
            time.sleep(0.1)
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
