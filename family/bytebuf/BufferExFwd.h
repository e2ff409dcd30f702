// Forward declaration of the buffer types, for headers that only pass buffers by reference or pointer.
// `CBufferEx<unsigned short>` is the wide buffer: the system's 16-bit texts are wchar_t in memory.
#pragma once

template <class T>
class CBufferExT;

namespace bytebuf_detail {

template <class T>
struct BufferElement {
  using type = T;
};
template <>
struct BufferElement<unsigned short> {
  using type = wchar_t;
};

}  // namespace bytebuf_detail

template <class T>
using CBufferEx = CBufferExT<typename bytebuf_detail::BufferElement<T>::type>;
