#include "platform/win/desktop/trusted_installer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/win/desktop/shell.h"

extern char** environ;

namespace kelvo::win {
namespace {

// Newer kernels refuse to execute a memory file unless it is created executable; older ones
// don't know the flag.
#ifndef MFD_EXEC
constexpr unsigned int MFD_EXEC = 0x0010U;
#endif

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CopyAll(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
      return false;
  }
}

// A sealed copy of the file's bytes: neither its size nor its content can change from here on.
int SealedCopy(int source) {
  int copy = memfd_create("kelvo-installer", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  if (copy < 0 && errno == EINVAL)
    copy = memfd_create("kelvo-installer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0)
    return -1;
  Fd owned(copy);
  if (!CopyAll(source, copy) || fchmod(copy, 0500) != 0 ||
      fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return -1;
  }
  return owned.Release();
}

// Runs the sealed copy detached: a first child starts a new session and forks the installer, then
// ends at once, so the installer belongs to init and leaves no zombie. A pipe closed by the
// installer's exec tells whether the exec worked. Between fork and exec only async-signal-safe
// calls are made.
bool SpawnDetached(int image, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return false;
  Fd read_end(report[0]);
  Fd write_end(report[1]);
  const pid_t first = fork();
  if (first < 0)
    return false;
  if (first == 0) {
    setsid();
    const pid_t installer = fork();
    if (installer != 0)
      _exit(installer < 0 ? 1 : 0);
    // A script's interpreter opens the image by its /dev/fd name, so the image stays open across
    // the exec; every other descriptor of ours closes there.
    fcntl(image, F_SETFD, 0);
    fexecve(image, argv.data(), environ);
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  write_end.Reset();
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  int error = 0;
  ssize_t got = 0;
  while ((got = read(read_end.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == 0;  // closed by a successful exec, nothing written
}

}  // namespace

LONG StartTrustedInstaller(const std::string& path,
                           std::string_view parameters,
                           const std::string& anchors_pem) {
  Fd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return CRYPT_E_FILE_ERROR;
  Fd image(SealedCopy(file.get()));
  if (image.get() < 0)
    return CRYPT_E_FILE_ERROR;
  file.Reset();
  const LONG trust =
      VerifyFileSignature("/proc/self/fd/" + std::to_string(image.get()), anchors_pem);
  if (trust != 0)
    return trust;
  std::vector<std::string> args = SplitCommandLine(parameters);
  args.insert(args.begin(), path);
  return SpawnDetached(image.get(), args) ? 0 : E_FAIL;
}

}  // namespace kelvo::win
