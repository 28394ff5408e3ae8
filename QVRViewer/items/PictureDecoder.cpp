#include "PictureDecoder.h"

#include <chrono>
#include <new>

#include "ImageDecoders.h"
#include "ImageItemCodec.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qvr {

TPictureDecoder::TPictureDecoder(std::function<void()> onResult, TDecode decode)
    : _onResult(std::move(onResult)), _decode(std::move(decode)) {
  if (!_decode)
    _decode = [](const std::string& bytes, int* format) { return imgDecode(bytes.data(), bytes.size(), format); };
  _thread = std::thread([this] { vRun(); });
}

TPictureDecoder::~TPictureDecoder() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _bStop = true;
    _uWanted = 0;
    _pending.reset();
    if (_pRunningDropped) _pRunningDropped->store(true);
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

uint64_t TPictureDecoder::uRequest(std::string bytes) {
  uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    number = ++_uLast;
    _uWanted = number;
    _result.reset();
    if (_pRunningDropped) _pRunningDropped->store(true);
    _pending.emplace(number, std::move(bytes));
  }
  _wake.notify_all();
  return number;
}

void TPictureDecoder::vDrop() {
  std::lock_guard<std::mutex> lock(_mutex);
  _uWanted = 0;
  _result.reset();
  _pending.reset();
  if (_pRunningDropped) _pRunningDropped->store(true);
  _idle.notify_all();
}

bool TPictureDecoder::bTake(TResult& result) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_result || _result->uRequest != _uWanted) return false;
  result = std::move(*_result);
  _result.reset();
  return true;
}

bool TPictureDecoder::bBusy() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _pending.has_value() || _pRunningDropped != nullptr || _bTelling;
}

bool TPictureDecoder::bWaitIdle(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(_mutex);
  return _idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return !_pending.has_value() && _pRunningDropped == nullptr && !_bTelling; });
}

void TPictureDecoder::vRun() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _wake.wait(lock, [&] { return _bStop || _pending.has_value(); });
    if (_bStop) break;
    const uint64_t number = _pending->first;
    const std::string bytes = std::move(_pending->second);
    _pending.reset();
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    _pRunningDropped = dropped;
    lock.unlock();

    TResult result;
    result.uRequest = number;
    {
      decode::TDropScope scope(dropped.get());
      // Whatever a decoder throws is its picture's failure, never the program's end.
      try {
        result.image = _decode(bytes, &result.iFormat);
        result.bDecoded = true;
      } catch (const qv::Error& e) {
        result.uCode = e.code();
        result.sText = e.text();
      } catch (const std::bad_alloc&) {
        result.uCode = 0x5100000;
        result.sText = QV_LANG("Für das Bild ist nicht genügend Speicher frei", "Not enough memory for the picture");
      } catch (const std::exception& e) {
        result.uCode = qv::kUnknownError;
        result.sText = e.what();
      } catch (...) {
        result.uCode = qv::kUnknownError;
        result.sText = QV_LANG("Das Lesen brach mit einer Ausnahme unbekannter Art ab",
                               "Reading stopped with an exception of unknown kind");
      }
      qv::deleteError();
    }

    lock.lock();
    _pRunningDropped.reset();
    const bool wanted = !dropped->load() && number == _uWanted;
    if (wanted) _result = std::move(result);
    if (wanted && _onResult) {
      // Outside the lock: the owner takes the result on its own thread. The decoder counts as
      // busy until the owner has been told, so whoever waits for idle finds it told.
      _bTelling = true;
      lock.unlock();
      _onResult();
      lock.lock();
      _bTelling = false;
    }
    _idle.notify_all();
  }
}

}  // namespace qvr
