// The console family's old kernel on the board: runs a program so that it
// sees only the system calls Linux 2.6.24 has for ARM EABI programs. A
// seccomp filter lets through the numbers the table marks "yes" and sends
// every other one to this program, which answers ENOSYS, as the old kernel
// would, and says on standard output the first time each is refused:
//   board: refused <number> <call> at <uptime>
// and, when the program has handed over (run another program) or ended, how
// many times each was refused:
//   board: refused in all: <number> <call> x<count>, ...
// The futex call is let through only with the operations 2.6.24 knows (0 to
// 8, with or without the private flag); the others answer ENOSYS there.
//
// What the program's start gets from the kernel beyond calls is said too:
// the version word of the kernel user helpers (at 0xffff0ffc), before the
// program starts, and the entries of the auxiliary vector the kernel gave
// the program, once it runs:
//   board: kernel user helpers version <n>
//   board: the program's auxiliary vector: <entry> ...
// (the board's kernel gives 2.6.24's of both with board_old_start=).
//
// Usage: vorelund2x-board-old-kernel TABLE PROGRAM [ARGUMENT]...
// TABLE is console/board/syscalls-2.6.24.tsv. The program runs in this
// process (same process id); a child of it answers the refused calls. The
// exit status is the program's.
#include "board_uptime.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Call {
    uint32_t number;
    std::string name;
    bool allowed;
};

bool read_table(const char* path, std::vector<Call>& calls)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) {
            fields.push_back(field);
        }
        if (fields.size() < 6) {
            return false;
        }
        calls.push_back({static_cast<uint32_t>(std::stoul(fields[0])), fields[1], fields[5] == "yes"});
    }
    return !calls.empty();
}

// The filter: ARM EABI calls only; futex with the old operations only; then
// the allowed numbers as ranges, each "nr >= first && nr <= last".
std::vector<sock_filter> make_filter(const std::vector<Call>& calls, uint32_t refuse)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<uint32_t> numbers;
    for (const Call& call : calls) {
        if (call.allowed) {
            numbers.push_back(call.number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    for (uint32_t n : numbers) {
        if (!ranges.empty() && ranges.back().second + 1 == n) {
            ranges.back().second = n;
        } else {
            ranges.emplace_back(n, n);
        }
    }

    std::vector<sock_filter> f;
    const auto stmt = [&f](uint16_t code, uint32_t k) { f.push_back(BPF_STMT(code, k)); };
    const auto jump = [&f](uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) {
        f.push_back(BPF_JUMP(code, k, jt, jf));
    };
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_ARM, 1, 0);
    stmt(BPF_RET | BPF_K, refuse);
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    // futex: the operation (the second argument's low word) without the
    // private flag must be one 2.6.24 has.
    jump(BPF_JMP | BPF_JEQ | BPF_K, __NR_futex, 0, 5);
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 8);
    stmt(BPF_ALU | BPF_AND | BPF_K, ~static_cast<uint32_t>(FUTEX_PRIVATE_FLAG));
    jump(BPF_JMP | BPF_JGT | BPF_K, FUTEX_TRYLOCK_PI, 0, 1);
    stmt(BPF_RET | BPF_K, refuse);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    // Each range: two jumps; the allow at the end, the refuse before it.
    const size_t first = f.size();
    const size_t refuse_at = first + 2 * ranges.size();
    const size_t allow_at = refuse_at + 1;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const size_t here = first + 2 * i;
        const size_t to_allow = allow_at - (here + 2);
        if (to_allow > 255) {
            return {};
        }
        // nr < first of the range: on to the next range (which is higher:
        // nothing further can match, but the jump stays short this way).
        jump(BPF_JMP | BPF_JGE | BPF_K, ranges[i].first, 0, 1);
        jump(BPF_JMP | BPF_JGT | BPF_K, ranges[i].second, 0, static_cast<uint8_t>(to_allow));
    }
    stmt(BPF_RET | BPF_K, refuse);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    return f;
}

// The entries of a program's auxiliary vector as the kernel gave them
// (/proc/PID/auxv), by name; HWCAP, PAGESZ and CLKTCK with their values.
std::string auxiliary_vector_of(pid_t pid)
{
    static const std::map<uint32_t, const char*> names = {
        {3, "PHDR"}, {4, "PHENT"}, {5, "PHNUM"}, {6, "PAGESZ"}, {7, "BASE"}, {8, "FLAGS"},
        {9, "ENTRY"}, {11, "UID"}, {12, "EUID"}, {13, "GID"}, {14, "EGID"}, {15, "PLATFORM"},
        {16, "HWCAP"}, {17, "CLKTCK"}, {23, "SECURE"}, {24, "BASE_PLATFORM"}, {25, "RANDOM"},
        {26, "HWCAP2"}, {31, "EXECFN"}, {33, "SYSINFO_EHDR"}, {51, "MINSIGSTKSZ"}};
    std::ifstream in("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
    std::string entries;
    uint32_t entry[2];
    while (in.read(reinterpret_cast<char*>(entry), sizeof entry) && entry[0] != 0) {
        const auto name = names.find(entry[0]);
        entries += ' ';
        entries += name != names.end() ? name->second : std::to_string(entry[0]);
        if (entry[0] == 16) {
            char value[16];
            std::snprintf(value, sizeof value, "=0x%x", entry[1]);
            entries += value;
        } else if (entry[0] == 6 || entry[0] == 17) {
            entries += '=' + std::to_string(entry[1]);
        }
    }
    return entries.empty() ? " (unreadable)" : entries;
}

std::string exe_of(pid_t pid)
{
    char path[64];
    char target[512];
    std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
    const ssize_t n = readlink(path, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void print_totals(const std::map<uint32_t, uint64_t>& counts, const std::map<uint32_t, std::string>& names,
                  const char* when)
{
    std::string line = "board: refused in all (" + std::string(when) + "):";
    if (counts.empty()) {
        line += " none";
    }
    bool first = true;
    for (const auto& [number, count] : counts) {
        const auto name = names.find(number);
        line += (first ? " " : ", ") + std::to_string(number) + " " +
                (name != names.end() ? name->second : std::string("?")) + " x" + std::to_string(count);
        first = false;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The answering child: receives each refused call, answers ENOSYS. It
// watches the program: when the program runs another program (the
// launcher) or no filtered process is left, it prints the totals.
[[noreturn]] void answer(int listener, pid_t program, const std::string& program_exe, const std::vector<Call>& calls)
{
    std::map<uint32_t, std::string> names;
    for (const Call& call : calls) {
        names[call.number] = call.name;
    }
    std::map<uint32_t, uint64_t> counts;
    std::map<std::pair<uint32_t, uint32_t>, bool> seen;
    const std::string own_exe = exe_of(getpid());
    bool started = false;
    bool handed_over = false;
    seccomp_notif_sizes sizes{};
    if (syscall(__NR_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
        std::perror("board: seccomp notification sizes");
        std::_Exit(1);
    }
    std::vector<unsigned char> request_buffer(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<unsigned char> response_buffer(std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    for (;;) {
        pollfd p{listener, POLLIN, 0};
        const int ready = poll(&p, 1, 200);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (!handed_over) {
            const std::string exe = exe_of(program);
            if (!started && exe == program_exe) {
                started = true;
                std::printf("board: the program's auxiliary vector:%s\n", auxiliary_vector_of(program).c_str());
                std::fflush(stdout);
            }
            if (!exe.empty() && exe != program_exe && exe != own_exe) {
                handed_over = true;
                print_totals(counts, names, "by the hand-over");
            }
        }
        if (ready <= 0) {
            continue;
        }
        if (p.revents & POLLIN) {
            std::memset(request_buffer.data(), 0, request_buffer.size());
            auto* request = reinterpret_cast<seccomp_notif*>(request_buffer.data());
            if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
                if (errno == EINTR || errno == ENOENT) {
                    continue;
                }
                break;
            }
            const uint32_t number = static_cast<uint32_t>(request->data.nr);
            const uint32_t detail = number == __NR_futex ? static_cast<uint32_t>(request->data.args[1]) : 0;
            ++counts[number];
            if (!seen[{number, detail}]) {
                seen[{number, detail}] = true;
                const auto name = names.find(number);
                std::printf("board: refused %u %s%s at %.2f\n", number,
                            name != names.end() ? name->second.c_str() : "?",
                            number == __NR_futex ? (" (operation " + std::to_string(detail) + ")").c_str() : "",
                            uptime());
                std::fflush(stdout);
            }
            std::memset(response_buffer.data(), 0, response_buffer.size());
            auto* response = reinterpret_cast<seccomp_notif_resp*>(response_buffer.data());
            response->id = request->id;
            response->error = -ENOSYS;
            // The program may be gone by now (ENOENT): nothing to answer.
            ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
        }
        if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
    }
    if (!handed_over) {
        print_totals(counts, names, "by the program's end");
    }
    std::_Exit(0);
}

// One byte with room for one descriptor beside it: what passes the
// listener from the filtered process to the answering one.
struct fd_message {
    char byte = 0;
    iovec io{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

void prepare(fd_message& m)
{
    m.io = {&m.byte, 1};
    m.message.msg_iov = &m.io;
    m.message.msg_iovlen = 1;
    m.message.msg_control = m.control;
    m.message.msg_controllen = sizeof m.control;
}

int send_fd(int socket, int fd)
{
    fd_message m;
    prepare(m);
    cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    return sendmsg(socket, &m.message, 0) == 1 ? 0 : -1;
}

int receive_fd(int socket)
{
    fd_message m;
    prepare(m);
    if (recvmsg(socket, &m.message, 0) != 1) {
        return -1;
    }
    cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TABLE PROGRAM [ARGUMENT]...\n", argv[0]);
        return 2;
    }
    std::vector<Call> calls;
    if (!read_table(argv[1], calls)) {
        std::fprintf(stderr, "%s: cannot read the call table %s\n", argv[0], argv[1]);
        return 2;
    }
    const std::vector<sock_filter> filter = make_filter(calls, SECCOMP_RET_USER_NOTIF);
    if (filter.empty()) {
        std::fprintf(stderr, "%s: the table's ranges make too long a filter\n", argv[0]);
        return 2;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        std::perror("socketpair");
        return 2;
    }
    char resolved[4096];
    if (realpath(argv[2], resolved) == nullptr) {
        std::fprintf(stderr, "%s: no program %s\n", argv[0], argv[2]);
        return 127;
    }
    const std::string program_exe = resolved;
    const pid_t program = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        close(pair[0]);
        const int listener = receive_fd(pair[1]);
        close(pair[1]);
        if (listener < 0) {
            std::_Exit(1);
        }
        answer(listener, program, program_exe, calls);
    }
    close(pair[1]);
    // Said before the filter, whose first refusals would otherwise be this
    // program's own (the C library's newer calls behind printf).
    std::printf("board: old kernel's calls only: %zu numbers of %zu let through\n",
                static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.allowed; })),
                calls.size());
    // The kernel user helpers' page is mapped into every ARM process; its
    // last word says how many helpers the kernel offers.
    std::printf("board: kernel user helpers version %u\n", *reinterpret_cast<const volatile uint32_t*>(0xffff0ffcu));
    std::fflush(stdout);
    sock_fprog program_filter{static_cast<unsigned short>(filter.size()), const_cast<sock_filter*>(filter.data())};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        std::perror("board: no new privileges");
        return 2;
    }
    const long listener = syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                                  &program_filter);
    if (listener < 0) {
        std::perror("board: seccomp filter");
        return 2;
    }
    // From here on the old kernel's calls only (sendmsg, close and execve
    // are all old).
    if (send_fd(pair[0], static_cast<int>(listener)) != 0) {
        return 2;
    }
    close(static_cast<int>(listener));
    close(pair[0]);
    execv(argv[2], argv + 2);
    std::perror("board: exec");
    return 127;
}
