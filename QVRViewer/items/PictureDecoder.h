// Item pictures decoded on a thread of their own, so that no picture holds the window: a few
// bytes may claim a picture of 10^8 pixels that takes seconds to decode, and a RAW picture
// is developed by its program for up to its time limit. One request at a time: a newer one
// drops the one before, whose decoding stops early (decode::TDropScope) and whose result is
// never handed over. The thread never touches widgets: it calls the owner's callback when a
// result waits, and the owner takes it on its own thread (a queued call).
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qvr {

class TPictureDecoder {
 public:
  struct TResult {
    uint64_t uRequest = 0;
    bool bDecoded = false;
    QImage image;         // decoded: the picture
    int iFormat = -1;     // decoded: its format
    uint32_t uCode = 0;   // not decoded: the error's code and text
    std::string sText;
  };

  // Turns bytes into a picture and its format, raising what went wrong; runs on the decoding
  // thread, where decode::bDropped() tells that its picture is no longer wanted.
  using TDecode = std::function<QImage(const std::string& bytes, int* format)>;

  // onResult runs on the decoding thread whenever the latest request's result waits. decode
  // (tests) stands in for the item decoders (imgDecode).
  explicit TPictureDecoder(std::function<void()> onResult = {}, TDecode decode = {});
  // Drops what is being decoded and waits for the thread's end.
  ~TPictureDecoder();
  TPictureDecoder(const TPictureDecoder&) = delete;
  TPictureDecoder& operator=(const TPictureDecoder&) = delete;

  // Asks for the picture of these bytes, dropping any earlier request; gives its number.
  uint64_t uRequest(std::string bytes);
  // Drops the request being decoded or waiting: its result is never handed over.
  void vDrop();
  // The latest request's result, once.
  bool bTake(TResult& result);
  // A request is waiting or being decoded.
  bool bBusy() const;
  // Waits (at most timeoutMs) until nothing is waiting or being decoded.
  bool bWaitIdle(int timeoutMs) const;

 private:
  void vRun();

  std::function<void()> _onResult;
  TDecode _decode;
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  mutable std::condition_variable _idle;
  uint64_t _uLast = 0;     // the number of the latest request
  uint64_t _uWanted = 0;   // the request whose result is wanted (0: none)
  std::optional<std::pair<uint64_t, std::string>> _pending;
  std::shared_ptr<std::atomic<bool>> _pRunningDropped;  // the flag of the decoding in progress
  std::optional<TResult> _result;
  bool _bTelling = false;  // the owner is being told that a result waits
  bool _bStop = false;
  std::thread _thread;
};

}  // namespace qvr
