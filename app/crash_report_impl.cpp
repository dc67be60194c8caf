/*
 * Turns a crash signal, an escaped exception or a direct request into one text report on disk. A
 * signal enters at unhandled_exception_filter, which claims reporting_thread, names the file and
 * calls write_report_file; write_minidump joins the path there from ordinary code. The report text
 * passes through one report_sink, whose first error decides the result. An escaped exception goes
 * through on_terminate, which leaves its description in terminate_reason and aborts, so that the
 * SIGABRT handler can print it. install_crash_handler has to run before a crash for any of the
 * signal path to take effect.
 */
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <vector>

#include "app/crash_report.h"
#include "kesh/system/signal_stack.h"
#include "kesh/timing/date_time.h"

namespace kesh {

namespace {

// SIGABRT belongs here because on_terminate ends in std::abort: without it an escaped exception
// would leave no report.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The array of this size sits on the stack, 1 KiB with 8-byte pointers. On a deeper stack the
// outermost callers are left out.
constexpr int max_frames = 128;
constexpr std::size_t transform_block_size = 32u * 1024u * 1024u;

// The thread (system id) that is writing the report; 0 while none is.
std::atomic<long> reporting_thread{0};

// What std::terminate found escaping, for the report the abort then writes.
char terminate_reason[1024];
// Set after the text is complete and terminated, so a handler that reads true finds a whole
// string.
std::atomic<bool> terminate_reason_set{false};

std::size_t text_length(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Kernel thread ids are positive, which leaves 0 free to mean that no thread is reporting.
long current_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

// Buffered, async-signal-safe text output to a file descriptor.
class report_sink {
public:
    // The descriptor is borrowed: the sink does not close it, and destruction does not flush.
    // Whoever fills the sink must end with flush(), or the last bytes, up to 4096, never reach the
    // file.
    explicit report_sink(int fd) : fd_(fd) {}
    report_sink(const report_sink&) = delete;
    report_sink& operator=(const report_sink&) = delete;

    void put_char(char c) {
        // Making room before storing keeps the index below the buffer size. This holds after a
        // failed write too, because flush() empties the buffer either way.
        if (used_ == sizeof(buffer_)) flush();
        buffer_[used_++] = c;
    }
    void put(const char* text) {
        if (text == nullptr) return;
        for (; *text != '\0'; ++text) put_char(*text);
    }
    void put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) put_char(text[i]);
    }
    void put_dec(std::int64_t value) {
        char digits[24];
        int n = 0;
        // Work on the negative side so that the smallest value has no overflow.
        std::int64_t v = value < 0 ? value : -value;
        do {
            // v is zero or negative here, so v % 10 lies in -9..0 and subtracting it gives the
            // digit. For -42 this stores '2' and then '4', and the last loop prints them in
            // reverse after the sign. The do loop makes 0 print as "0".
            digits[n++] = static_cast<char>('0' - v % 10);
            v /= 10;
        } while (v != 0);
        if (value < 0) put_char('-');
        while (n > 0) put_char(digits[--n]);
    }
    // min_digits only pads and never cuts: 0x1f prints as 0x000000000000001f by default and as
    // 0x1f with min_digits 1. Sixteen digits hold any 64-bit value.
    void put_hex(std::uint64_t value, int min_digits = 16) {
        static constexpr char hex[] = "0123456789abcdef";
        char digits[16];
        int n = 0;
        do {
            digits[n++] = hex[value & 0xf];
            value >>= 4;
        } while (value != 0);
        put("0x");
        for (int i = n; i < min_digits; ++i) put_char('0');
        while (n > 0) put_char(digits[--n]);
    }
    // Meant for 0..99: 7 gives "07". Higher digits are dropped, so 123 would give "23".
    void put_two_digits(int value) {
        put_char(static_cast<char>('0' + value / 10 % 10));
        put_char(static_cast<char>('0' + value % 10));
    }
    // Returns false once any write has failed, even if this one succeeds. The first error is kept,
    // so error() names the original cause after later attempts.
    bool flush() {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
            if (n < 0) {
                // An interrupted write stored nothing; the loop tries again from the same
                // position.
                if (errno == EINTR) continue;
                if (error_ == 0) error_ = errno;
                break;
            }
            // A write that makes no progress would repeat forever, so it counts as an I/O error.
            if (n == 0) {
                if (error_ == 0) error_ = EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // Unwritten bytes are dropped after an error, so that put_char has room again and the
        // report can run to its end.
        used_ = 0;
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
    int error_ = 0;
};

// Null means that write_report prints the bare number. SIGTRAP and SIGSYS are not among the
// installed signals, but a context given to write_minidump can carry them.
const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        case SIGSYS: return "SIGSYS";
        default: return nullptr;
    }
}

// The codes that apply to any signal are matched first. The others depend on the signal: on Linux
// code 1 is SEGV_MAPERR for SIGSEGV but BUS_ADRALN for SIGBUS. Null means that only the number is
// printed.
const char* code_name(int signal_number, int code) {
    switch (code) {
        case SI_USER: return "SI_USER";
        case SI_KERNEL: return "SI_KERNEL";
        case SI_QUEUE: return "SI_QUEUE";
        case SI_TIMER: return "SI_TIMER";
        case SI_MESGQ: return "SI_MESGQ";
        case SI_ASYNCIO: return "SI_ASYNCIO";
        case SI_TKILL: return "SI_TKILL";
        default: break;
    }
    if (code <= 0) return nullptr;
    switch (signal_number) {
        case SIGSEGV:
            switch (code) {
                case SEGV_MAPERR: return "SEGV_MAPERR";
                case SEGV_ACCERR: return "SEGV_ACCERR";
                default: return nullptr;
            }
        case SIGBUS:
            switch (code) {
                case BUS_ADRALN: return "BUS_ADRALN";
                case BUS_ADRERR: return "BUS_ADRERR";
                case BUS_OBJERR: return "BUS_OBJERR";
                default: return nullptr;
            }
        case SIGILL:
            switch (code) {
                case ILL_ILLOPC: return "ILL_ILLOPC";
                case ILL_ILLOPN: return "ILL_ILLOPN";
                case ILL_ILLADR: return "ILL_ILLADR";
                case ILL_ILLTRP: return "ILL_ILLTRP";
                case ILL_PRVOPC: return "ILL_PRVOPC";
                case ILL_PRVREG: return "ILL_PRVREG";
                case ILL_COPROC: return "ILL_COPROC";
                case ILL_BADSTK: return "ILL_BADSTK";
                default: return nullptr;
            }
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return "FPE_INTDIV";
                case FPE_INTOVF: return "FPE_INTOVF";
                case FPE_FLTDIV: return "FPE_FLTDIV";
                case FPE_FLTOVF: return "FPE_FLTOVF";
                case FPE_FLTUND: return "FPE_FLTUND";
                case FPE_FLTRES: return "FPE_FLTRES";
                case FPE_FLTINV: return "FPE_FLTINV";
                case FPE_FLTSUB: return "FPE_FLTSUB";
                default: return nullptr;
            }
        default: return nullptr;
    }
}

void write_registers(report_sink& out, const void* context) {
    out.put("registers:\n");
    // write_minidump may be called without a fault, and then there is no saved register set to
    // show.
    if (context == nullptr) {
        out.put("  none (no fault)\n");
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    struct named {
        const char* name;
        int index;
    };
    static constexpr named registers[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX},       {"rcx", REG_RCX},   {"rdx", REG_RDX},       {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"rbp", REG_RBP},       {"rsp", REG_RSP},   {"r8", REG_R8},         {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11},       {"r12", REG_R12},   {"r13", REG_R13},       {"r14", REG_R14},
        {"r15", REG_R15}, {"rip", REG_RIP},       {"eflags", REG_EFL}, {"csgsfs", REG_CSGSFS}, {"err", REG_ERR},
        {"trapno", REG_TRAPNO}, {"oldmask", REG_OLDMASK}, {"cr2", REG_CR2},
    };
    int column = 0;
    for (const named& r : registers) {
        out.put("  ");
        out.put(r.name);
        // Names are padded to eight columns so that the values line up: "rip" gets five spaces.
        for (std::size_t i = text_length(r.name); i < 8; ++i) out.put_char(' ');
        out.put_hex(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[r.index]));
        if (++column == 4) {
            out.put_char('\n');
            column = 0;
        }
    }
    // The table has 23 entries: five full rows and one of three, which still needs its line end.
    if (column != 0) out.put_char('\n');
#elif defined(__aarch64__)
    int column = 0;
    for (int i = 0; i < 31; ++i) {
        out.put("  x");
        out.put_dec(i);
        // Keeps the name field eight characters wide: "x9" plus six spaces, "x10" plus five.
        out.put(i < 10 ? "      " : "     ");
        out.put_hex(uc->uc_mcontext.regs[i]);
        if (++column == 4) {
            out.put_char('\n');
            column = 0;
        }
    }
    if (column != 0) out.put_char('\n');
    out.put("  sp      ");
    out.put_hex(uc->uc_mcontext.sp);
    out.put("  pc      ");
    out.put_hex(uc->uc_mcontext.pc);
    out.put("  pstate  ");
    out.put_hex(uc->uc_mcontext.pstate);
    out.put("  fault   ");
    out.put_hex(uc->uc_mcontext.fault_address);
    out.put_char('\n');
#else
    (void)uc;
    out.put("  not available on this processor\n");
#endif
}

// The backtrace holds raw addresses, and this map is what ties them to a module. A frame at
// 0x7f0000001234 inside a mapping that starts at 0x7f0000000000 with file offset 0 lies at offset
// 0x1234 of that file.
void write_memory_map(report_sink& out) {
    out.put("memory map:\n");
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.put("  not readable\n");
        return;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        // The end of the map and a read error both stop the copy; what was read so far stays in
        // the report.
        if (n <= 0) break;
        out.put(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

// The whole report; async-signal-safe.
void write_report(report_sink& out, const crash_context* context, std::int64_t unix_seconds) {
    out.put("Zamo crash report\n");
    const utc_fields t = utc_from_unix_seconds(unix_seconds);
    out.put("time (UTC): ");
    out.put_dec(t.year);
    out.put_char('-');
    out.put_two_digits(t.month);
    out.put_char('-');
    out.put_two_digits(t.day);
    out.put_char(' ');
    out.put_two_digits(t.hour);
    out.put_char(':');
    out.put_two_digits(t.minute);
    out.put_char(':');
    out.put_two_digits(t.second);
    out.put("\nprocess id: ");
    out.put_dec(::getpid());
    out.put("\nthread id: ");
    out.put_dec(current_thread_id());
    // Linux thread names take at most 16 bytes with their terminator; the zeroed extra byte keeps
    // the text terminated in any case.
    char thread_name[17] = {};
    if (::prctl(PR_GET_NAME, thread_name, 0, 0, 0) == 0) {
        out.put("\nthread name: ");
        out.put(thread_name);
    }

    // Signal number 0 stands for a report without a fault and prints as "none".
    const int signal_number = context != nullptr ? context->signal_number : 0;
    out.put("\nsignal: ");
    if (signal_number == 0) {
        out.put("none");
    } else {
        out.put_dec(signal_number);
        if (const char* name = signal_name(signal_number)) {
            out.put(" (");
            out.put(name);
            out.put_char(')');
        }
    }
    out.put_char('\n');
    if (context != nullptr && context->info != nullptr) {
        const siginfo_t* info = context->info;
        out.put("code: ");
        out.put_dec(info->si_code);
        if (const char* name = code_name(signal_number, info->si_code)) {
            out.put(" (");
            out.put(name);
            out.put_char(')');
        }
        out.put("\naddress: ");
        // si_addr and si_pid share storage in siginfo_t, so the code decides which one may be
        // read. Positive codes come from the kernel and use the address. A signal sent by raise or
        // abort has SI_TKILL, which is negative, and names the sending process instead.
        if (info->si_code > 0) {
            out.put_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        } else {
            out.put("none (sent by process ");
            out.put_dec(info->si_pid);
            out.put_char(')');
        }
        out.put_char('\n');
    }
    if (context != nullptr && context->reason != nullptr && context->reason[0] != '\0') {
        out.put("reason: ");
        out.put(context->reason);
        out.put_char('\n');
    }
    out.put_char('\n');

    write_registers(out, context != nullptr ? context->ucontext : nullptr);
    out.put_char('\n');

    // The walk starts in this function, so the first entries are the reporting code and its
    // callers. In a crash the interrupted code follows after them.
    void* frames[max_frames];
    const int count = ::backtrace(frames, max_frames);
    out.put("backtrace:\n");
    for (int i = 0; i < count; ++i) {
        out.put("  #");
        out.put_dec(i);
        out.put(i < 10 ? "   " : (i < 100 ? "  " : " "));
        out.put_hex(reinterpret_cast<std::uintptr_t>(frames[i]));
        out.put_char('\n');
    }
    out.put_char('\n');

    write_memory_map(out);
    // Pushes out the last partly filled buffer. The outcome is not returned here:
    // write_report_file asks the sink for its error.
    out.flush();
}

// Adds the transform byte to every byte of the file, block by block.
int transform_file(int fd) {
    // This heap block is what makes the transform unfit for a signal handler, which is why
    // unhandled_exception_filter passes false. It is sized in the first round and then reused.
    std::vector<unsigned char> block;
    off_t offset = 0;
    for (;;) {
        if (block.empty()) block.resize(transform_block_size);
        // Explicit offsets make the file position irrelevant, which stands at the end of the file
        // after write_report.
        const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // The cast wraps modulo 256: 0x5A becomes 0xB5, and 0xF0 becomes 0x4B. Adding 0xA5 to each
        // byte undoes it, as 0xB5 then gives 0x5A again.
        for (ssize_t i = 0; i < n; ++i)
            block[static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(block[static_cast<std::size_t>(i)] + minidump_transform_byte);
        // pwrite may store less than asked, so the rest is written from where it stopped. offset
        // moves on only after the whole block is stored; otherwise bytes would be skipped or
        // transformed twice.
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w = ::pwrite(fd, block.data() + written, static_cast<std::size_t>(n - written),
                                       offset + written);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += w;
        }
        offset += n;
    }
}

// ENOENT, which is 2 on Linux, gives 0x80070002. As an int this is negative, so callers can tell a
// failed creation from the positive errno of a failed write.
int create_error_code(int error) { return static_cast<int>(0x80070000u | (static_cast<unsigned>(error) & 0xFFFFu)); }

// Creates the file and writes the report; async-signal-safe unless `transform`.
int write_report_file(const char* name, const crash_context* context, std::int64_t unix_seconds, bool transform) {
    // The transform reads the file back through the same descriptor and so needs O_RDWR. O_TRUNC
    // makes a later report with the same name replace the earlier one.
    const int fd = ::open(name, (transform ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return create_error_code(errno);
    // In a crash all this runs on the alternate signal stack. It must have room for this 4 KiB
    // buffer, the 4 KiB chunk of write_memory_map and the frame array of write_report.
    report_sink out(fd);
    write_report(out, context, unix_seconds);
    int result = out.error();
    if (result == 0 && transform) result = transform_file(fd);
    // An earlier error takes precedence over one from close. EINTR is ignored because Linux has
    // released the descriptor by then.
    if (::close(fd) != 0 && result == 0 && errno != EINTR) result = errno;
    return result;
}

// The default action has to be in place before the raise. With the handler still installed, the
// pending signal would enter it again instead of ending the process.
void restore_default_and_raise(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    // The signal is blocked while its handler runs: it stays pending and ends
    // the process when the handler returns (a fault also recurs then).
    ::raise(signal_number);
}

// Joins the parts into terminate_reason, cut at 1023 characters to leave room for the terminator.
// Null parts are skipped, and line breaks become spaces so that the reason stays on one line of
// the report.
void copy_reason(const char* prefix, const char* type, const char* detail) {
    std::size_t n = 0;
    auto append = [&n](const char* s) {
        for (; s != nullptr && *s != '\0' && n + 1 < sizeof(terminate_reason); ++s)
            terminate_reason[n++] = (*s == '\n' || *s == '\r') ? ' ' : *s;
    };
    append(prefix);
    append(type);
    if (detail != nullptr) {
        append(": ");
        append(detail);
    }
    terminate_reason[n] = '\0';
    terminate_reason_set.store(true);
}

// Runs as ordinary code, not in a signal handler, so it may allocate, demangle and rethrow. The
// handler later only reads the finished text.
[[noreturn]] void on_terminate() {
    std::exception_ptr escaped = std::current_exception();
    if (escaped) {
        char* demangled = nullptr;
        const char* type = "an unknown type";
        // A null result, as for an exception from another language's runtime, keeps the default
        // text.
        if (const std::type_info* info = abi::__cxa_current_exception_type()) {
            int status = 0;
            // Turns "St13runtime_error" into "std::runtime_error". The buffer comes from malloc,
            // and type may point into it, so it is freed only after copy_reason has taken its
            // copy. If demangling fails, the raw name is used.
            demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
            type = (status == 0 && demangled != nullptr) ? demangled : info->name();
        }
        // Rethrowing gives access to what() when the exception derives from std::exception. The
        // second handler catches everything else, so nothing leaves this function.
        try {
            std::rethrow_exception(escaped);
        } catch (const std::exception& e) {
            copy_reason("uncaught exception of type ", type, e.what());
        } catch (...) {
            copy_reason("uncaught exception of type ", type, nullptr);
        }
        std::free(demangled);
    } else {
        copy_reason("std::terminate called without an active exception", nullptr, nullptr);
    }
    // Raises SIGABRT on this thread, whose handler then adds the stored reason to the report.
    std::abort();
}

}  // namespace

utc_fields utc_from_unix_seconds(std::int64_t seconds) {
    // Days and seconds of the day, rounding towards minus infinity.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates towards zero, so moments before 1970 need a correction. For -1 this gives
    // day -1 and 86399 seconds, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date of a day count (eras of 400 years starting on 1 March).
    const std::int64_t z = days + 719468;
    // 400 Gregorian years have 146097 days. The shift for negative z makes the division round
    // down: z = -1 gives era -1 and day 146096 of it, not era 0 with a negative day.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t day_of_era = z - era * 146097;
    // Takes the leap days out before dividing by 365, giving a year in 0..399. For 2025-03-07 the
    // day of the era is 9137; minus 6 leap days it is 9131, which gives year 25 and, below,
    // day_of_year 6.
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Starting the year in March puts the leap day last, so the month lengths repeat in groups of
    // five months with 153 days. Day 6 gives index 0, March, and the next line turns it into the
    // 7th.
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
    utc_fields t;
    t.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    t.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    // January and February still belong to the year that began the March before. 1970-01-01 comes
    // out as year 369 of era 4, which is 1969, and needs the added 1.
    t.year = year_of_era + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::size_t format_crash_report_name(char* out, std::size_t size, std::int64_t unix_seconds) {
    if (out == nullptr || size == 0) return 0;
    const utc_fields t = utc_from_unix_seconds(unix_seconds);
    std::size_t n = 0;
    bool fits = true;
    auto put = [&](char c) {
        // One place is kept for the terminator. Once a character does not fit, n stops growing and
        // the later ones are refused too.
        if (n + 1 < size) {
            out[n++] = c;
        } else {
            fits = false;
        }
    };
    auto put_text = [&](const char* s) {
        for (; *s != '\0'; ++s) put(*s);
    };
    // Digits are taken from the negative side as in report_sink::put_dec, and nothing is padded:
    // minute 5 gives "5".
    auto put_number = [&](std::int64_t v) {
        char digits[24];
        int count = 0;
        std::int64_t x = v < 0 ? v : -v;
        do {
            digits[count++] = static_cast<char>('0' - x % 10);
            x /= 10;
        } while (x != 0);
        if (v < 0) put('-');
        while (count > 0) put(digits[--count]);
    };
    put_text("zamo_report_");
    put_number(t.year);
    put('_');
    put_number(t.month);
    put('_');
    put_number(t.day);
    put('_');
    put_number(t.hour);
    put('_');
    put_number(t.minute);
    put('_');
    put_number(t.second);
    put_text(".dmp");
    // A cut name could be mistaken for a real one, so the caller gets an empty string and length 0
    // instead.
    if (!fits) {
        out[0] = '\0';
        return 0;
    }
    out[n] = '\0';
    return n;
}

std::string crash_report_name(std::int64_t unix_seconds) {
    // Even the extreme 64-bit second counts give a year of at most 12 digits and a sign, so the
    // longest name has 44 characters and fits.
    char name[96];
    const std::size_t n = format_crash_report_name(name, sizeof(name), unix_seconds);
    return std::string(name, n);
}

// Dashes and padded fields keep these names distinct from the handler's underscore form, so a
// requested report does not replace a crash report. Two requests within the same second do share a
// name.
std::string default_minidump_name(const date_time& local_time) {
    char name[96];
    std::snprintf(name, sizeof(name), "zamo_report_%u-%02u-%02u_%02uh%02um%02us.dmp",
                  static_cast<unsigned>(local_time.year), static_cast<unsigned>(local_time.month),
                  static_cast<unsigned>(local_time.day), static_cast<unsigned>(local_time.hour),
                  static_cast<unsigned>(local_time.minute), static_cast<unsigned>(local_time.second));
    return name;
}

void unhandled_exception_filter(int signal_number, siginfo_t* info, void* ucontext) {
    // A handler can interrupt code between a failing call and its look at errno, so the value is
    // put back before returning.
    const int saved_errno = errno;
    const long self = current_thread_id();
    long expected = 0;
    // On failure the exchange stores the current holder in expected, which tells a fault inside
    // the reporting from a crash on another thread. The slot is never set back to 0, which limits
    // the process to one report.
    if (!reporting_thread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault while writing the report: end without another one.
            restore_default_and_raise(signal_number);
            errno = saved_errno;
            return;
        }
        // Another thread is reporting and then ends the process.
        for (;;) {
            struct timespec pause_time {0, 100 * 1000 * 1000};
            ::nanosleep(&pause_time, nullptr);
        }
    }

    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[96];
    format_crash_report_name(name, sizeof(name), static_cast<std::int64_t>(now.tv_sec));

    crash_context context;
    context.signal_number = signal_number;
    context.info = info;
    context.ucontext = ucontext;
    // The reason belongs only to an abort that follows on_terminate; a direct abort finds the flag
    // unset and prints no reason line.
    if (signal_number == SIGABRT && terminate_reason_set.load()) context.reason = terminate_reason;
    // The result is not used: whether or not a file could be written, the process still has to end
    // by the signal.
    write_report_file(name, &context, static_cast<std::int64_t>(now.tv_sec), false);

    restore_default_and_raise(signal_number);
    errno = saved_errno;
}

bool install_crash_handler() {
    install_thread_signal_stack();
    // The first backtrace loads the unwinder; do it now, not inside a handler.
    void* frames[4];
    ::backtrace(frames, 4);

    struct sigaction action {};
    action.sa_sigaction = &unhandled_exception_filter;
    // SA_SIGINFO selects the three-argument handler. SA_ONSTACK moves it to the alternate stack,
    // without which a stack overflow would leave no room to run it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Only the signal being handled is blocked. A SIGBUS while a SIGSEGV is being reported
    // therefore enters the handler again on the same thread and ends the process through the
    // branch for a repeated fault.
    sigemptyset(&action.sa_mask);
    bool all = true;
    for (int signal_number : crash_signals) {
        if (::sigaction(signal_number, &action, nullptr) != 0) all = false;
    }
    std::set_terminate(&on_terminate);
    return all;
}

int write_minidump(const std::string& name, bool transform, int dump_type, const crash_context* context) {
    (void)dump_type;  // one kind of report
    // The default name uses local time, while the time inside the report is UTC, so the two can
    // differ by the zone offset.
    const std::string path = name.empty() ? default_minidump_name(date_time::now()) : name;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return write_report_file(path.c_str(), context, static_cast<std::int64_t>(now.tv_sec), transform);
}

}  // namespace kesh
