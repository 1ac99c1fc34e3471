/* The console SDL's OSS driver (src/audio/dsp/SDL_dspaudio.c with
   console/patches/sdl-audio-eight-periods.patch) against a stand-in sound
   device: SDL, built for the host from Debian's source with the console's
   patches, is linked into this program with its open, ioctl, write and close
   wrapped (-Wl,--wrap=...), so that AUDIODEV=standin-dsp reaches the stand-in
   below and nothing else does.

   The stand-in plays in real time, as a driver with a ring of whole
   fragments: it grants fewer fragments than the program asks for (and may
   say it has more than it grants), holds its output while told to by
   SNDCTL_DSP_SETTRIGGER, and a write into its full ring waits for room. While
   its output is held that room never comes: it then fails the write after
   Linux 6.1's wait (1.1 times the ring's time, at least 0.1 s: EIO), or, as a
   driver without a time-out, waits for good.

   Usage: dsp_hold_test CASE   (see the cases table; "list" names them)
   Prints one line of what happened and exits 0 when the case ended as it
   must: the sound device plays the program's sound to the end (no failed
   write, no hang: SDL_CloseAudio returns), and its output was held until
   the ring was full wherever the device can hold it. */
#include "SDL.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <time.h>
#include <unistd.h>

enum full_write { WAIT_THEN_FAIL, WAIT_FOR_GOOD };

struct standin_case {
	const char *name;
	int granted;          /* fragments of room the stand-in has */
	int says;             /* fragments it reports in fragstotal (0: granted) */
	enum full_write full; /* a write into its full ring while held */
	int no_getospace;     /* refuses SNDCTL_DSP_GETOSPACE */
	int no_trigger;       /* refuses SNDCTL_DSP_SETTRIGGER */
	int refuses_release;  /* refuses PCM_ENABLE_OUTPUT, plays once its ring is full */
	int can_hold;         /* the program can hold its output on it */
};

static const struct standin_case cases[] = {
	/* As asked: eight fragments. */
	{ "eight", 8, 0, WAIT_THEN_FAIL, 0, 0, 0, 1 },
	/* Fewer granted than asked, and said so. */
	{ "four", 4, 0, WAIT_THEN_FAIL, 0, 0, 0, 1 },
	/* Fewer granted than said: eight in fragstotal, room for three. */
	{ "says-eight-has-three", 3, 8, WAIT_THEN_FAIL, 0, 0, 0, 1 },
	{ "says-eight-has-three-waits", 3, 8, WAIT_FOR_GOOD, 0, 0, 0, 1 },
	/* A driver that cannot say its room, or hold its output: not held. */
	{ "no-getospace", 3, 8, WAIT_FOR_GOOD, 1, 0, 0, 0 },
	{ "no-trigger", 3, 8, WAIT_FOR_GOOD, 0, 1, 0, 0 },
	/* A driver that refuses the release: asked once, then no more held. */
	{ "refuses-release", 4, 0, WAIT_THEN_FAIL, 0, 0, 1, 1 },
};

static const struct standin_case *c;

/* The stand-in's state, under its lock. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int standin_fd = -1;
static int fragment_bytes = 4096;
static int ring_bytes;
static int bytes_per_second = 44100 * 4;
static int held;            /* output held by SETTRIGGER(0) */
static int playing;         /* the ring plays */
static double play_start;   /* when the ring started playing */
static long played_before;  /* bytes played before play_start */
static long written;        /* bytes accepted in all */
static long queued_at_start = -1;
static int failed_writes;
static int release_asks;
static int sound_bytes;     /* non-silent bytes written */

static double now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Bytes played by now (locked): the ring plays in real time while it holds
   anything; run dry, it waits for the next write. */
static long played(void)
{
	long p;
	if (!playing)
		return played_before;
	p = played_before + (long)((now() - play_start) * bytes_per_second);
	if (p > written) {
		played_before = written;
		play_start = now();
		p = written;
	}
	return p;
}

static void start_playing(void)
{
	if (!playing) {
		playing = 1;
		play_start = now();
		queued_at_start = written - played_before;
	}
}

int __real_open(const char *path, int flags, ...);
int __real_ioctl(int fd, unsigned long request, void *arg);
ssize_t __real_write(int fd, const void *buffer, size_t n);
int __real_close(int fd);

int __wrap_open(const char *path, int flags, ...)
{
	if (strcmp(path, "standin-dsp") == 0) {
		standin_fd = __real_open("/dev/null", flags & ~O_NONBLOCK);
		return standin_fd;
	}
	return __real_open(path, flags, 0);
}

int __wrap_close(int fd)
{
	if (fd == standin_fd && fd >= 0)
		standin_fd = -1;
	return __real_close(fd);
}

int __wrap_ioctl(int fd, unsigned long request, void *arg)
{
	int *value = arg;
	int result = 0;
	if (fd != standin_fd)
		return __real_ioctl(fd, request, arg);
	pthread_mutex_lock(&lock);
	switch (request) {
	case SNDCTL_DSP_GETFMTS:
		*value = AFMT_S16_LE;
		break;
	case SNDCTL_DSP_SETFMT:
		*value = AFMT_S16_LE;
		break;
	case SNDCTL_DSP_CHANNELS:
		*value = 2;
		break;
	case SNDCTL_DSP_SPEED:
		*value = 44100;
		break;
	case SNDCTL_DSP_SETFRAGMENT:
		fragment_bytes = 1 << (*value & 0xffff);
		ring_bytes = c->granted * fragment_bytes;
		break;
	case SNDCTL_DSP_GETOSPACE:
		if (c->no_getospace) {
			errno = EINVAL;
			result = -1;
		} else {
			audio_buf_info *space = arg;
			long room = ring_bytes - (written - played());
			space->fragsize = fragment_bytes;
			space->fragstotal = c->says ? c->says : c->granted;
			space->bytes = (int)room;
			space->fragments = (int)(room / fragment_bytes);
		}
		break;
	case SNDCTL_DSP_SETTRIGGER:
		if (c->no_trigger) {
			errno = EINVAL;
			result = -1;
		} else if (*value & PCM_ENABLE_OUTPUT) {
			++release_asks;
			if (c->refuses_release) {
				errno = EINVAL;
				result = -1;
			} else {
				held = 0;
				if (written > played_before)
					start_playing();
			}
		} else {
			held = 1;
		}
		break;
	default:
		errno = EINVAL;
		result = -1;
	}
	pthread_mutex_unlock(&lock);
	return result;
}

ssize_t __wrap_write(int fd, const void *buffer, size_t n)
{
	const double began = now();
	const double ring_wait = 1.1 * ring_bytes / bytes_per_second;
	const double kernel_wait = ring_wait > 0.1 ? ring_wait : 0.1;
	size_t i;
	if (fd != standin_fd)
		return __real_write(fd, buffer, n);
	pthread_mutex_lock(&lock);
	for (;;) {
		const long room = ring_bytes - (written - played());
		if (room >= (long)n)
			break;
		if (held && c->refuses_release && room < fragment_bytes) {
			/* Refused the release: plays once its ring is full. */
			held = 0;
			start_playing();
			continue;
		}
		if ((held || !playing) && c->full == WAIT_THEN_FAIL && now() - began > kernel_wait) {
			++failed_writes;
			pthread_mutex_unlock(&lock);
			errno = EIO;
			return -1;
		}
		pthread_mutex_unlock(&lock);
		usleep(1000);
		pthread_mutex_lock(&lock);
	}
	written += (long)n;
	for (i = 0; i < n; ++i)
		if (((const unsigned char *)buffer)[i] != 0)
			++sound_bytes;
	if (!held && !playing)
		start_playing();
	pthread_mutex_unlock(&lock);
	return (ssize_t)n;
}

static void fill(void *unused, Uint8 *stream, int len)
{
	(void)unused;
	memset(stream, 0x11, (size_t)len);
}

static void hung(int signal)
{
	(void)signal;
	printf("%s: hung: the audio thread never came back (SDL_CloseAudio waits for it), "
	       "%ld bytes written, %d writes failed\n", c->name, written, failed_writes);
	fflush(stdout);
	_exit(1);
}

int main(int argc, char **argv)
{
	SDL_AudioSpec want, got;
	const double seconds = 1.5;
	long expected, heard;
	int ok = 1;
	size_t i;
	if (argc != 2) {
		fprintf(stderr, "usage: %s CASE|list\n", argv[0]);
		return 2;
	}
	for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
		if (strcmp(argv[1], "list") == 0)
			printf("%s\n", cases[i].name);
		else if (strcmp(argv[1], cases[i].name) == 0)
			c = &cases[i];
	}
	if (c == NULL)
		return strcmp(argv[1], "list") == 0 ? 0 : 2;
	setenv("SDL_AUDIODRIVER", "dsp", 1);
	setenv("AUDIODEV", "standin-dsp", 1);
	signal(SIGALRM, hung);
	alarm(6);
	if (SDL_Init(SDL_INIT_AUDIO) < 0) {
		printf("%s: SDL_Init: %s\n", c->name, SDL_GetError());
		return 1;
	}
	memset(&want, 0, sizeof want);
	want.freq = 44100;
	want.format = AUDIO_S16LSB;
	want.channels = 2;
	want.samples = 1024;
	want.callback = fill;
	if (SDL_OpenAudio(&want, &got) < 0) {
		printf("%s: SDL_OpenAudio: %s\n", c->name, SDL_GetError());
		return 1;
	}
	SDL_PauseAudio(0);
	usleep((useconds_t)(seconds * 1e6));
	SDL_CloseAudio();
	SDL_Quit();
	alarm(0);

	pthread_mutex_lock(&lock);
	heard = played();
	expected = (long)((seconds - 0.3) * bytes_per_second);
	printf("%s: %d fragments granted, %d said, %ld bytes written, %ld played, %d writes failed, "
	       "started with %ld bytes queued, release asked %d times\n",
	       c->name, c->granted, c->says ? c->says : c->granted, written, heard, failed_writes,
	       queued_at_start, release_asks);
	if (failed_writes > 0 || heard < expected || sound_bytes < expected) {
		printf("%s: FAILED: the device went silent (played %ld bytes, at least %ld wanted)\n", c->name,
		       heard, expected);
		ok = 0;
	}
	if (c->can_hold && queued_at_start != ring_bytes) {
		printf("%s: FAILED: the device started with %ld bytes queued, not its full ring of %d\n", c->name,
		       queued_at_start, ring_bytes);
		ok = 0;
	}
	if (!c->can_hold && queued_at_start > fragment_bytes) {
		printf("%s: FAILED: the device was held (started with %ld bytes queued) though it cannot say its "
		       "room or hold its output\n", c->name, queued_at_start);
		ok = 0;
	}
	if (release_asks > 1) {
		printf("%s: FAILED: the release was asked %d times\n", c->name, release_asks);
		ok = 0;
	}
	pthread_mutex_unlock(&lock);
	return ok ? 0 : 1;
}
