"""The board check's report: each measurement and failure printed as it
comes, the failures kept for the check's last lines and its exit status."""

failures = []


def fail(message):
    print(f'FAIL: {message}', flush=True)
    failures.append(message)


def note(message):
    print(message, flush=True)
