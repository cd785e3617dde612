// The answers the control client accepts for its commands: an acknowledgment for a command
// without results, the reply class of its results, and the generic reply of the result's
// width (an 8-bit or flag result takes an 8-bit or a 16-bit reply).
#pragma once

#include <cstdint>

#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"

namespace kanswers {

template <class Reply>
std::uint16_t Id() {
  return Reply::s_classInfo.id;
}

inline std::uint16_t Ack() { return Id<KMessageKeskDCommandAcknowledgment>(); }
inline std::uint16_t U8() { return Id<KMessageKeskDReply_U8>(); }
inline std::uint16_t U16() { return Id<KMessageKeskDReply_U16>(); }
inline std::uint16_t U32() { return Id<KMessageKeskDReply_U32>(); }
inline std::uint16_t F64() { return Id<KMessageKeskDReply_Double>(); }

inline KAnswers None() { return {Ack()}; }
inline KAnswers Small() { return {U8(), U16()}; }
inline KAnswers Word() { return {U16()}; }
inline KAnswers Long() { return {U32()}; }
inline KAnswers Real() { return {F64()}; }
template <class Reply>
KAnswers Only() {
  return {Id<Reply>()};
}
template <class Reply>
KAnswers SmallOr() {
  return {Id<Reply>(), U8(), U16()};
}
template <class Reply>
KAnswers WordOr() {
  return {Id<Reply>(), U16()};
}
template <class Reply>
KAnswers LongOr() {
  return {Id<Reply>(), U32()};
}
template <class Reply>
KAnswers RealOr() {
  return {Id<Reply>(), F64()};
}

}  // namespace kanswers
