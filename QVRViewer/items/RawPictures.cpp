#include "RawPictures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ImageDecoders.h"
#include "ImageItemCodec.h"
#include "TLanguage.h"
#include "qvexception.h"

// The sanitizers reserve terabytes of address space for their shadow memory: a child built
// with one cannot start under an address-space limit, so those builds leave it out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVR_RAW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QVR_RAW_SANITIZED 1
#endif
#endif
// ThreadSanitizer's runtime writes a file of its own when a program starts: a child built
// with it cannot start under a file-size limit of 0 either.
#if defined(__SANITIZE_THREAD__)
#define QVR_RAW_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QVR_RAW_TSAN 1
#endif
#endif

namespace qvr::raw {

namespace {

const char* const kSrc = "RawPictures.cpp";
const char* const kProgramName = "raysmith-rawdecode";

std::mutex gMutex;
bool gInstalled = false;
std::string gProgram;
TLimits gLimits;

[[noreturn]] void vFail(int line, const std::string& text) { throw qv::error(0x5100000, kSrc, line, "%s", text.c_str()); }

uint32_t u16(const uint8_t* p, bool little) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; }
uint32_t u32(const uint8_t* p, bool little) {
  return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A classic TIFF whose first directory has the DNG version tag (50706).
bool bIsDng(const uint8_t* p, size_t n) {
  if (n < 8) return false;
  const bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return false;
  if (u16(p + 2, little) != 42) return false;
  const uint64_t ifd = u32(p + 4, little);
  if (ifd + 2 > n) return false;
  const uint32_t count = u16(p + ifd, little);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = ifd + 2 + 12ULL * i;
    if (at + 12 > n) return false;
    if (u16(p + at, little) == 50706) return true;
  }
  return false;
}

struct TFd {
  int fd = -1;
  explicit TFd(int f = -1) : fd(f) {}
  ~TFd() { vClose(); }
  void vClose() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The child until it is reaped: killed and waited for when the decoding ends early.
class TChild {
 public:
  explicit TChild(pid_t pid) : _pid(pid) {}
  ~TChild() {
    if (_pid > 0) {
      ::kill(_pid, SIGKILL);
      int status = 0;
      while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Waits until the deadline; false when the child is still running then (it is killed).
  bool bWait(std::chrono::steady_clock::time_point deadline, int& status) {
    for (;;) {
      const pid_t r = ::waitpid(_pid, &status, WNOHANG);
      if (r == _pid) {
        _pid = -1;
        return true;
      }
      if (r < 0 && errno != EINTR) {
        _pid = -1;
        status = -1;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  pid_t _pid;
};

void vWriteAll(int fd, const uint8_t* p, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) vFail(__LINE__, QV_LANG("RAW-Bild nicht dekodiert: das Element kann dem Decoder nicht übergeben werden",
                               "RAW picture not decoded: the item cannot be handed to the decoder"));
    done += size_t(w);
  }
}

}  // namespace

bool bLooksLikeRaw(const uint8_t* p, size_t n) {
  if (!p) return false;
  struct TSignature {
    const char* bytes;
    size_t length;
  };
  // Canon CR2 (a TIFF with "CR" and version 2 after the header) and CRW, Minolta MRW, Olympus
  // ORF (three byte orders and kinds), Fujifilm RAF, Panasonic and Leica RAW/RW2/RWL, Sigma X3F.
  static const TSignature kSignatures[] = {
      {"II*\0\x10\0\0\0CR\x02", 11}, {"II\x1A\0\0\0HEAPCCDR", 14}, {"\0MRM", 4}, {"IIRO\x08\0\0\0", 8},
      {"IIRS\x08\0\0\0", 8},         {"MMOR\0\0\0\x08", 8},          {"FUJIFILMCCD-RAW ", 16},
      {"IIU\0", 4},                  {"FOVb", 4},
  };
  for (const TSignature& s : kSignatures)
    if (n >= s.length && std::memcmp(p, s.bytes, s.length) == 0) return true;
  return bIsDng(p, n);
}

std::string sDecoderProgram() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInstalled) return gProgram;
  }
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(kProgramName) : (self.parent_path() / kProgramName).string();
}

TLimits rGetLimits() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gInstalled ? gLimits : TLimits{};
}

TDecoderGuard::TDecoderGuard(std::string program, TLimits limits) {
  std::lock_guard<std::mutex> lock(gMutex);
  _sProgram = gInstalled ? gProgram : std::string();
  _limits = gLimits;
  _bWasInstalled = gInstalled;
  gInstalled = true;
  gProgram = std::move(program);
  gLimits = limits;
}

TDecoderGuard::~TDecoderGuard() {
  std::lock_guard<std::mutex> lock(gMutex);
  gInstalled = _bWasInstalled;
  gProgram = _sProgram;
  gLimits = _limits;
}

QImage imgFromAnswer(const std::string& answer, size_t itemSize) {
  const auto* p = reinterpret_cast<const uint8_t*>(answer.data());
  if (answer.size() < kAnswerHeader || std::memcmp(p, kAnswerMagic, 8) != 0)
    vFail(__LINE__, QV_LANG("RAW-Bild nicht dekodiert: die Antwort des Decoders ist beschädigt",
                            "RAW picture not decoded: the decoder's answer is damaged"));
  const uint32_t w = u32(p + 8, true), h = u32(p + 12, true);
  decode::vCheckSize(w, h, itemSize, __LINE__);
  if (answer.size() != kAnswerHeader + uint64_t(w) * h * 4)
    vFail(__LINE__, QV_LANG("RAW-Bild nicht dekodiert: die Antwort des Decoders ist beschädigt",
                            "RAW picture not decoded: the decoder's answer is damaged"));
  QImage image(int(w), int(h), QImage::Format_ARGB32);
  if (image.isNull()) decode::vWrongFormat(__LINE__);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(image.scanLine(int(y)), p + kAnswerHeader + size_t(y) * w * 4, size_t(w) * 4);
  return image;
}

namespace {

// The first line of what the decoder wrote to its error output (a sanitizer's report begins
// with the kind of fault), for the reason in words.
std::string sFirstLine(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == '\n' || text[begin] == '\r')) ++begin;
  const size_t end = text.find_first_of("\r\n", begin);
  std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (line.size() > 200) line = line.substr(0, 200) + "...";
  return line;
}

TRawOutcome oEnded(ERawEnd end, const std::string& why) {
  TRawOutcome o;
  o.end = end;
  o.why = QV_LANG("RAW-Bild nicht dekodiert: ", "RAW picture not decoded: ") + why;
  return o;
}

}  // namespace

TRawOutcome rDecode(const uint8_t* p, size_t n) {
  const std::string program = sDecoderProgram();
  const TLimits limits = rGetLimits();
  if (::access(program.c_str(), X_OK) != 0) return oEnded(ERawEnd::kFailed, qv::format(QV_LANG("sein Decoder '%s' fehlt", "its decoder '%s' is missing"), program.c_str()));

  // The item goes in as a file in memory, the pixels come back through a pipe and what the
  // decoder says of its failures through another; everything the child needs is made before
  // it is forked, which then only calls the system.
  TFd item(::memfd_create("raw-item", MFD_CLOEXEC));
  if (item.fd < 0) return oEnded(ERawEnd::kFailed, QV_LANG("kein Platz für das Element", "no room for the item"));
  vWriteAll(item.fd, p, n);
  if (::lseek(item.fd, 0, SEEK_SET) != 0) return oEnded(ERawEnd::kFailed, QV_LANG("kein Platz für das Element", "no room for the item"));
  int ends[2], errEnds[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return oEnded(ERawEnd::kFailed, QV_LANG("keine Verbindung zum Decoder", "no pipe to the decoder"));
  TFd fromChild(ends[0]), toParent(ends[1]);
  if (::pipe2(errEnds, O_CLOEXEC) != 0) return oEnded(ERawEnd::kFailed, QV_LANG("keine Verbindung zum Decoder", "no pipe to the decoder"));
  TFd errFromChild(errEnds[0]), errToParent(errEnds[1]);
  std::string programCopy = program;
  char* argv[] = {programCopy.data(), nullptr};
  char* envp[] = {nullptr};
  const rlimit cpu{rlim_t(limits.iSeconds), rlim_t(limits.iSeconds) + 1};
  const rlimit space{rlim_t(limits.ullBytes), rlim_t(limits.ullBytes)};
  const rlimit none{0, 0};
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) return oEnded(ERawEnd::kFailed, QV_LANG("der Decoder kann nicht gestartet werden", "the decoder cannot be started"));
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    if (::dup2(item.fd, 0) < 0 || ::dup2(toParent.fd, 1) < 0 || ::dup2(errToParent.fd, 2) < 0) ::_exit(126);
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef QVR_RAW_SANITIZED
    ::setrlimit(RLIMIT_AS, &space);
#else
    (void)space;
#endif
#ifndef QVR_RAW_TSAN
    ::setrlimit(RLIMIT_FSIZE, &none);
#endif
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  TChild child(pid);
  toParent.vClose();
  errToParent.vClose();
  item.vClose();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.iSeconds);
  const std::string tookLonger = qv::format(
      QV_LANG("seine Dekodierung dauerte länger als %d s", "its decoding took longer than %d s"), limits.iSeconds);
  // No answer is larger than the largest picture the item may stand for; of the error
  // output the start is kept.
  const uint64_t cap = kAnswerHeader + 4 * uint64_t(std::min<long long>(kMaxImagePixels, (long long)n * kMaxPixelsPerByte));
  constexpr size_t kKeptErrorOutput = 4096;
  std::string answer, said;
  std::vector<char> chunk(1 << 16);
  while (fromChild.fd >= 0 || errFromChild.fd >= 0) {
    if (decode::bDropped()) return oEnded(ERawEnd::kDropped, QV_LANG("das Bild wird nicht mehr gebraucht", "the picture is no longer wanted"));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return oEnded(ERawEnd::kStoppedAtLimit, tookLonger);
    pollfd pfd[2] = {{fromChild.fd, POLLIN, 0}, {errFromChild.fd, POLLIN, 0}};
    // Short waits: a picture no longer wanted stops its decoder at once.
    const int ready = ::poll(pfd, 2, int(std::min<long long>(left.count(), 50)));
    if (ready < 0 && errno != EINTR) return oEnded(ERawEnd::kFailed, QV_LANG("die Antwort des Decoders ging verloren", "the decoder's answer is lost"));
    if (ready <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (pfd[k].fd < 0 || !(pfd[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      TFd& from = k == 0 ? fromChild : errFromChild;
      const ssize_t got = ::read(from.fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && k == 0) return oEnded(ERawEnd::kFailed, QV_LANG("die Antwort des Decoders ging verloren", "the decoder's answer is lost"));
      if (got <= 0) {
        from.vClose();
        continue;
      }
      if (k == 1) {
        said.append(chunk.data(), std::min(size_t(got), kKeptErrorOutput - std::min(said.size(), kKeptErrorOutput)));
        continue;
      }
      answer.append(chunk.data(), size_t(got));
      if (answer.size() > cap) return oEnded(ERawEnd::kFailed, QV_LANG("die Antwort des Decoders ist größer, als das Element erlaubt",
                                                   "the decoder's answer is larger than the item allows"));
    }
  }
  int status = 0;
  while (!child.bWait(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)), status)) {
    if (decode::bDropped()) return oEnded(ERawEnd::kDropped, QV_LANG("das Bild wird nicht mehr gebraucht", "the picture is no longer wanted"));
    if (std::chrono::steady_clock::now() >= deadline) return oEnded(ERawEnd::kStoppedAtLimit, tookLonger);
  }
  const std::string says = sFirstLine(said);
  auto withSaid = [&](TRawOutcome o) {
    o.decoderSays = said;
    if (!says.empty()) o.why += ": " + says;
    return o;
  };
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // The processor-time limit sends SIGXCPU, then SIGKILL.
    if (sig == SIGXCPU || sig == SIGKILL) return withSaid(oEnded(ERawEnd::kStoppedAtLimit, tookLonger));
    // The signal's abbreviation, not its description: that would follow the environment's language.
    const char* abbrev = ::sigabbrev_np(sig);
    TRawOutcome o = oEnded(ERawEnd::kCrashed,
                           qv::format(QV_LANG("sein Decoder ist abgestürzt (Signal %d, SIG%s)",
                                              "its decoder crashed (signal %d, SIG%s)"),
                                      sig, abbrev ? abbrev : "?"));
    o.signal = sig;
    return withSaid(o);
  }
  if (!WIFEXITED(status)) return withSaid(oEnded(ERawEnd::kFailed, QV_LANG("sein Decoder ist gescheitert", "its decoder failed")));
  const int code = WEXITSTATUS(status);
  TRawOutcome o;
  if (code == kExitRefused && answer == kRefusalAnswer) {
    o.end = ERawEnd::kRefused;
    o.why = QV_LANG("Falsches Bildformat", "Wrong image format");
  } else if (code == kExitOutOfMemory) {
    o = oEnded(ERawEnd::kStoppedAtLimit,
               qv::format(QV_LANG("seine Dekodierung brauchte mehr als die erlaubten %llu MB",
                                  "its decoding needed more than the %llu MB it may use"),
                          (unsigned long long)(limits.ullBytes >> 20)));
  } else if (code != 0) {
    o = oEnded(ERawEnd::kFailed, qv::format(QV_LANG("sein Decoder ist gescheitert (Ende %d)", "its decoder failed (exit %d)"), code));
  } else {
    try {
      o.image = imgFromAnswer(answer, n);
      o.end = ERawEnd::kDecoded;
    } catch (const qv::Error& e) {
      qv::deleteError();
      o.end = ERawEnd::kFailed;
      o.why = e.text();
    }
  }
  o.exitCode = code;
  return o.end == ERawEnd::kDecoded || o.end == ERawEnd::kRefused ? o : withSaid(o);
}

QImage imgDecode(const uint8_t* p, size_t n) {
  TRawOutcome o = rDecode(p, n);
  if (o.end == ERawEnd::kDecoded) return std::move(o.image);
  if (o.end == ERawEnd::kRefused) decode::vWrongFormat(__LINE__);
  vFail(__LINE__, o.why);
}

}  // namespace qvr::raw
