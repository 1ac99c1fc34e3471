// The card's waits on kernels older than 2.6.25.
//
// The card links the C library statically, and that library's blocking
// waits (a thread joining another, a semaphore, a condition variable, a
// read-write lock) all go through two functions of its own that ask the
// kernel for the bitset wait with an absolute time on a chosen clock:
// FUTEX_WAIT_BITSET, Linux 2.6.25, and FUTEX_CLOCK_REALTIME, 2.6.29. The
// console family's EABI kernel is 2.6.24; it answers ENOSYS, and the library
// takes that for its own fault and aborts ("The futex facility returned an
// unexpected error code"). SDL's first thread start-up, which waits on a
// semaphore, is enough: the card would end 0.1 s after it began.
//
// These definitions take the library's place (the linker takes them before
// the archive's member, which it then never needs) and wait the way every
// kernel knows: FUTEX_WAIT, with the time left until the deadline, read on
// the deadline's clock just before. A wait that the deadline's clock being
// set would end early or late is the price, as it was on those kernels.
// Thread cancellation is not served here (the card never cancels a thread).
//
// The signatures are those of the library's futex-internal.h (glibc 2.36, the
// armel libc6-dev the card links); struct __timespec64 on 32-bit ARM is a
// 64-bit second count and a 32-bit nanosecond count, padded.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

// The old call's timespec: 32-bit seconds (the armel C library's time_t).
static_assert(sizeof(timespec) == 8, "the old futex call takes a 32-bit timespec");

namespace {

struct timespec64_abi {
    int64_t tv_sec;
    int32_t tv_nsec;
    int32_t padding;
};

// The library passes "private" as its own constant: 0 for a process-private
// word, FUTEX_PRIVATE_FLAG for a shared one.
int private_op(int op, int private_flag)
{
    return op | (private_flag ^ FUTEX_PRIVATE_FLAG);
}

long futex_call(unsigned int* word, int op, unsigned int value, const timespec* timeout)
{
    const int saved = errno;
    const long result = syscall(__NR_futex, word, op, value, timeout, nullptr, 0);
    const long error = result == -1 ? errno : 0;
    errno = saved;
    return error;
}

// The time from now on the clock to the deadline, as the 32-bit timespec
// the old call takes; false when the deadline has passed.
bool time_left(clockid_t clock, const timespec64_abi& deadline, timespec& left)
{
    timespec now{};
    clock_gettime(clock, &now);
    int64_t seconds = deadline.tv_sec - static_cast<int64_t>(now.tv_sec);
    int64_t nanoseconds = static_cast<int64_t>(deadline.tv_nsec) - now.tv_nsec;
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    if (seconds < 0) {
        return false;
    }
    left.tv_sec = seconds > INT32_MAX ? INT32_MAX : static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>(nanoseconds);
    return true;
}

int wait_until(unsigned int* word, unsigned int expected, clockid_t clock, const timespec64_abi* deadline,
               int private_flag)
{
    if (deadline != nullptr && deadline->tv_sec < 0) {
        return ETIMEDOUT;
    }
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC) {
        return EINVAL;
    }
    timespec left{};
    if (deadline != nullptr && !time_left(clock, *deadline, left)) {
        return ETIMEDOUT;
    }
    const long error =
        futex_call(word, private_op(FUTEX_WAIT, private_flag), expected, deadline != nullptr ? &left : nullptr);
    switch (error) {
    case 0:
    case EAGAIN:
    case EINTR:
    case ETIMEDOUT:
        return static_cast<int>(error);
    default:
        // What the library does with an error no wait can give.
        __builtin_trap();
    }
}

}  // namespace

extern "C" {

int __futex_abstimed_wait64(unsigned int* word, unsigned int expected, clockid_t clock,
                            const timespec64_abi* deadline, int private_flag)
{
    return wait_until(word, expected, clock, deadline, private_flag);
}

int __futex_abstimed_wait_cancelable64(unsigned int* word, unsigned int expected, clockid_t clock,
                                       const timespec64_abi* deadline, int private_flag)
{
    return wait_until(word, expected, clock, deadline, private_flag);
}

// Priority-inheriting locks: FUTEX_LOCK_PI (Linux 2.6.18) takes its deadline
// on the real-time clock, as it is.
int __futex_lock_pi64(unsigned int* word, clockid_t clock, const timespec64_abi* deadline, int private_flag)
{
    if (clock != CLOCK_REALTIME && deadline != nullptr) {
        return EINVAL;
    }
    timespec at{};
    if (deadline != nullptr) {
        if (deadline->tv_sec < 0) {
            return ETIMEDOUT;
        }
        at.tv_sec = deadline->tv_sec > INT32_MAX ? INT32_MAX : static_cast<time_t>(deadline->tv_sec);
        at.tv_nsec = deadline->tv_nsec;
    }
    const long error = futex_call(word, private_op(FUTEX_LOCK_PI, private_flag), 0, deadline != nullptr ? &at : nullptr);
    switch (error) {
    case 0:
    case EAGAIN:
    case EINTR:
    case ETIMEDOUT:
    case ESRCH:
    case EDEADLK:
    case EINVAL:
        return static_cast<int>(error);
    default:
        __builtin_trap();
    }
}
}
