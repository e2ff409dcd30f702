// A forked child process for the kernel-object tests: it runs a function and exits with its result, cannot
// outlive alarm(), and is killed and reaped by the destructor if the test did not reap it. The child reports
// progress by writing a byte to a pipe that the parent reads with a time limit.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

class ForkedChild {
 public:
  // `body` runs in the child with the notification pipe's write end; its result is the exit code.
  explicit ForkedChild(const std::function<int(int notifyFd)>& body, unsigned limitSeconds = 30) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      alarm(limitSeconds);
      _exit(body(fds[1]));
    }
    close(fds[1]);
    notify_ = fds[0];
  }

  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  ~ForkedChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (notify_ >= 0) close(notify_);
  }

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // Called in the child.
  static void Notify(int fd) {
    const char byte = 1;
    (void)!write(fd, &byte, 1);
  }

  // Whether the child notified within the limit.
  bool AwaitNotice(int limitMs = 20000) {
    pollfd entry{notify_, POLLIN, 0};
    if (poll(&entry, 1, limitMs) != 1) return false;
    char byte = 0;
    return read(notify_, &byte, 1) == 1;
  }

  // Reaps the child; its exit code, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int KillAndWait() {
    kill(pid_, SIGKILL);
    return Wait();
  }

 private:
  pid_t pid_ = -1;
  int notify_ = -1;
};
