// The channel through which a hardware register sends a request to the camera and
// receives its reply.
//
// A register finds its channel either set on it (CHWRegister::vSetExchange, usually
// through CHWRegProperty::vSetExchange) or, when none is set, in its connector object
// when that object also derives from CHWRegisterExchange.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace framecam {

class CHWRegisterExchange {
 public:
  virtual ~CHWRegisterExchange() = default;
  // Sends requestLength bytes of request and receives the reply into reply (capacity
  // bytes); *replyLength receives the reply's length. Returns 0 or an error handle.
  virtual uint32_t ulExchangeMessage(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                     uint32_t* replyLength, uint32_t capacity) = 0;
};

// A channel made of a function, e.g. a lambda around a serial control interface:
//   CHWRegisterExchangeFunction channel([serial](const uint8_t* q, uint32_t n, uint8_t* r,
//                                                uint32_t* rn, uint32_t) {
//     return serial->ulSendReceive(q, n, r, rn, 3, 4);
//   });
class CHWRegisterExchangeFunction : public CHWRegisterExchange {
 public:
  using TFunction = std::function<uint32_t(const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t)>;
  explicit CHWRegisterExchangeFunction(TFunction function) : mFunction(std::move(function)) {}
  uint32_t ulExchangeMessage(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t* replyLength,
                             uint32_t capacity) override {
    return mFunction(request, requestLength, reply, replyLength, capacity);
  }

 private:
  TFunction mFunction;
};

}  // namespace framecam
