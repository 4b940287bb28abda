/*
 * Allocates and releases page-aligned storage; the delete must name the same alignment as the new,
 * and a size of 0 still allocates one byte.
 */
#include "text/IoBuffer.h"

#include <cstring>
#include <new>

namespace tarnwick::text {

IoBuffer::IoBuffer(std::size_t size, bool zeroed)
    : bytes_(
          static_cast<char*>(::operator new (size == 0 ? 1 : size, std::align_val_t{kAlignment}))) {
  if (zeroed) std::memset(bytes_.get(), 0, size);
}

void IoBuffer::Free::operator()(char* bytes) const {
  ::operator delete (bytes, std::align_val_t{kAlignment});
}

}  // namespace tarnwick::text
