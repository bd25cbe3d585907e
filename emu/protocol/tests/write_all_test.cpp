// WriteAll, which the library and lcdtext-sim write every message and wake-up with. A signal
// that comes while a write waits on a full pipe ends that write(2) with EINTR; a loop that
// takes that for a failure loses the rest of the message, which shows here as bytes missing
// at the reader.
#include "write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::atomic<int> G_signals{0};

// The scheduler's state of a thread of this process: 'S' while it sleeps in a system call.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t end = text.rfind(')');  // after the command's name, which may hold anything
  return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

int Unread(int fd) {
  int bytes = -1;
  ioctl(fd, FIONREAD, &bytes);
  return bytes;
}

std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;)
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// Each signal comes while the writer waits on the full pipe, with no SA_RESTART: the first may
// end a write(2) that wrote part, the second comes to one that has written nothing yet, which
// fails with EINTR.
TEST(WriteAllTest, ASignalDuringAWriteLosesNothing) {
  struct sigaction counting {
  }, before{};
  counting.sa_handler = [](int) { G_signals.fetch_add(1); };
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &counting, &before), 0);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::string message(4 * static_cast<std::size_t>(capacity), '\0');
  for (std::size_t i = 0; i < message.size(); ++i)
    message[i] = static_cast<char>('a' + i % 26);
  std::atomic<pid_t> tid{0};
  bool written = false;
  int error = 0;
  std::thread writer([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    written = protocol::WriteAll(fds[1], message.data(), message.size());
    error = errno;
    close(fds[1]);
  });
  while (tid == 0)
    std::this_thread::yield();
  for (int signals = 1; signals <= 2; ++signals) {
    while (Unread(fds[0]) < capacity || ThreadState(tid) != 'S')
      std::this_thread::yield();
    pthread_kill(writer.native_handle(), SIGUSR1);
    while (G_signals < signals)
      std::this_thread::yield();
  }
  std::string got = ReadToEnd(fds[0]);
  writer.join();
  close(fds[0]);
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(written) << std::strerror(error);
  EXPECT_EQ(got.size(), message.size());
  EXPECT_TRUE(got == message) << "the bytes came in another order";
}

// A write that fails is reported, with the system's reason in errno.
TEST(WriteAllTest, AFailedWriteGivesItsReason) {
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* what;
    bool readerGone;  // else the descriptor is closed
    int error;
  };
  const Case cases[] = {{"a pipe whose reader is gone", true, EPIPE},
                        {"a closed descriptor", false, EBADF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[c.readerGone ? 0 : 1]);
    int fd = fds[1];
    errno = 0;
    EXPECT_FALSE(protocol::WriteAll(fd, "text", 4));
    EXPECT_EQ(errno, c.error) << std::strerror(errno);
    close(fds[c.readerGone ? 1 : 0]);
  }
}

}  // namespace
