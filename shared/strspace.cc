// The string space: a byte count against a fixed capacity. Texts live in
// ordinary host strings; what the pool models is which of them are charged and
// how much, so that every limit is the same in every build.
#include "shared/strspace.h"

#include <utility>

namespace {

// The pool's state: strspace_init sets the capacity and empties the pool at
// the start of each run; every charge and its giving back move used, which is
// valid from then to the end of the run.
struct StringSpace {
  uint32_t capacity = 0;
  uint32_t used = 0;
};
StringSpace pool;

uint32_t text_charge(size_t n) { return n == 0 ? 0 : static_cast<uint32_t>(n) + kStringHeader; }
uint32_t array_charge(int n) { return kArrayBytesPerLine * static_cast<uint32_t>(n) + kStringHeader; }

bool take(uint32_t n) {
  if (n > pool.capacity - pool.used) return false;
  pool.used += n;
  return true;
}

void give(uint32_t n) { pool.used -= n; }

const std::string kEmpty;

}  // namespace

void strspace_init(uint32_t bytes) {
  pool.capacity = bytes;
  pool.used = 0;
}

uint32_t strspace_free() { return pool.capacity - pool.used; }

KeptText::KeptText(KeptText&& other) noexcept : bytes(std::move(other.bytes)) { other.bytes.clear(); }

KeptText& KeptText::operator=(KeptText&& other) noexcept {
  if (this != &other) {
    give(text_charge(bytes.size()));
    bytes = std::move(other.bytes);
    other.bytes.clear();
  }
  return *this;
}

KeptText::~KeptText() { give(text_charge(bytes.size())); }

bool KeptText::assign(std::string_view text) {
  uint32_t old_charge = text_charge(bytes.size());
  give(old_charge);
  if (!take(text_charge(text.size()))) {
    take(old_charge);
    return false;
  }
  bytes.assign(text);
  return true;
}

LineArray::~LineArray() { release(); }

bool LineArray::create(int n) {
  release();
  if (n < 0 || !take(array_charge(n))) return false;
  charged = true;
  lines.resize(static_cast<size_t>(n));
  return true;
}

void LineArray::release() {
  if (charged) give(array_charge(count()));
  lines.clear();  // each line gives its own charge back
  charged = false;
}

const std::string& LineArray::operator[](int k) const {
  if (k < 1 || k > count()) return kEmpty;
  return lines[static_cast<size_t>(k - 1)].str();
}

bool LineArray::store(int k, std::string_view text) {
  if (k < 1 || k > count()) return false;
  return lines[static_cast<size_t>(k - 1)].assign(text);
}
