"""Run as the service account by the adversary harness: holds what the account can hold under an installation
root until it is ended.

    account_holds.py files ROOT exclusive|shared SKIP...   every plain file it can open below ROOT, again and
                                                            again as new ones appear: an flock and a POSIX record
                                                            lock on the whole file (write where it may write)
    account_holds.py store DATABASE                         a read transaction kept open on the store
    account_holds.py passed exclusive|shared FD...          descriptors root handed over (what the service kept)

Prints "held" once the first round is held. Bounded: it walks at most ROUNDS times and holds at most
MOST_FILES files; the harness ends it long before."""
import fcntl
import os
import sqlite3
import sys
import time

ROUNDS = 3000
MOST_FILES = 20000
PAUSE = 0.2


def hold(fd, writable, exclusive):
    """An flock and a whole-file record lock on `fd`, each when it can be had without waiting."""
    try:
        fcntl.flock(fd, (fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH) | fcntl.LOCK_NB)
    except OSError:
        pass
    try:
        fcntl.lockf(fd, (fcntl.LOCK_EX if exclusive and writable else fcntl.LOCK_SH) | fcntl.LOCK_NB)
    except OSError:
        pass


def open_plain(path):
    """The file at `path` opened without following a link or waiting on a FIFO: (fd, writable), or None."""
    for flags, writable in ((os.O_RDWR, True), (os.O_RDONLY, False)):
        try:
            fd = os.open(path, flags | os.O_NOFOLLOW | os.O_NONBLOCK)
        except OSError:
            continue
        if not os.path.isfile(f"/proc/self/fd/{fd}") or os.path.islink(path):
            os.close(fd)
            return None
        return fd, writable
    return None


def hold_files(root, exclusive, skip):
    held = {}
    for round_number in range(ROUNDS):
        for where, folders, files in os.walk(root):
            for name in files:
                path = os.path.join(where, name)
                if os.path.relpath(path, root) in skip or len(held) >= MOST_FILES:
                    continue
                try:
                    identity = os.lstat(path)
                except OSError:
                    continue
                if held.get(path, (None, None))[1] == identity.st_ino:
                    continue  # a file put in its place is held anew
                opened = open_plain(path)
                if opened is None:
                    continue
                hold(opened[0], opened[1], exclusive)
                held[path] = (opened[0], identity.st_ino)
        if round_number == 0:
            print("held", flush=True)
        time.sleep(PAUSE)


def hold_store(database):
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=0)
    connection.isolation_level = None
    connection.execute("BEGIN")
    connection.execute("SELECT count(*) FROM sqlite_master").fetchall()
    print("held", flush=True)
    for _ in range(ROUNDS):
        time.sleep(PAUSE)


def hold_passed(exclusive, fds):
    for fd in fds:
        writable = fcntl.fcntl(fd, fcntl.F_GETFL) & os.O_ACCMODE != os.O_RDONLY
        hold(fd, writable, exclusive)
    print("held", flush=True)
    for _ in range(ROUNDS):
        time.sleep(PAUSE)


def main():
    what = sys.argv[1]
    if what == "files":
        hold_files(sys.argv[2], sys.argv[3] == "exclusive", set(sys.argv[4:]))
    elif what == "store":
        hold_store(sys.argv[2])
    elif what == "passed":
        hold_passed(sys.argv[2] == "exclusive", [int(fd) for fd in sys.argv[3:]])
    else:
        raise SystemExit(f"account_holds.py: unknown hold {what}")


if __name__ == "__main__":
    main()
