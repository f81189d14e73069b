#pragma once
// Byte codecs for the suite's fixed-length records. Every record type lists its fields once, in
// disk order, in a static `fields(visitor, record)` function; the packing (no gaps, little-endian,
// Currency as int64 x 10,000, Shift-JIS texts padded with blanks, float32) follows from that one
// table for reading, writing and measuring:
//
//   struct Typ_X {
//     std::int32_t A = 0; std::string Name;  // 20 bytes
//     static constexpr std::size_t kSize = 24;
//     template <class V, class R> static void fields(V& v, R& r) { v.i32(r.A); v.text(r.Name, 20); }
//   };
//   std::string bytes = codec::encode(rec);  codec::decode(bytes, rec);
//
// A text field holds its whole decoded width, NULs and blanks included; readers cut it with
// Fnc_CutAtNulAndTrim before showing it. Text fields are codec::Text: a field read from disk
// remembers its stored bytes and is written with them again as long as its value is the one they
// decoded to, so text nobody edited keeps its bytes exactly (characters with two codes, such as
// 0xED40 and 0xFA5C, and bytes that are no Shift-JIS at all would otherwise change on every save).
// Only a field given another value is encoded from that value.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/sjis.h"

// A Currency value: fixed point with four decimals, stored as the value x 10,000.
struct Currency {
  std::int64_t raw = 0;
  static constexpr std::int64_t kScale = 10000;
  static constexpr Currency fromUnits(std::int64_t units) { return Currency{units * kScale}; }
  friend constexpr bool operator==(Currency, Currency) = default;
};

namespace codec {

// A text field: its value (UTF-8, the std::string it is) and, once read from disk, the bytes it was
// read from with the value they decoded to. Assigning a value keeps the stored bytes; the writer
// uses them while the value still equals the decoded one. Copying a field copies its bytes along,
// so a field carried into a new record (a re-saved slip) keeps them there too.
class Text : public std::string {
 public:
  Text() = default;
  Text(std::string value) : std::string(std::move(value)) {}
  Text(const char* value) : std::string(value) {}
  Text& operator=(const std::string& value) {
    std::string::operator=(value);
    return *this;
  }
  Text& operator=(std::string&& value) {
    std::string::operator=(std::move(value));
    return *this;
  }
  Text& operator=(std::string_view value) {
    std::string::assign(value);
    return *this;
  }
  Text& operator=(const char* value) {
    std::string::operator=(value);
    return *this;
  }

  // The bytes to write for a field of n bytes: the stored ones while the value is unchanged,
  // otherwise nullptr (encode the value).
  const std::string* unchangedBytes(std::size_t n) const {
    if (!kept_ || kept_->bytes.size() != n || static_cast<const std::string&>(*this) != kept_->decoded()) return nullptr;
    return &kept_->bytes;
  }
  // Sets the value from bytes read from disk and remembers them. A field read again and again (an
  // export reads tens of thousands of slips into one record) reuses what it kept of the last read
  // when nothing else shares it.
  void setRead(std::string_view bytes) {
    std::shared_ptr<Kept> kept;
    if (kept_ && kept_.use_count() == 1) {
      kept = std::const_pointer_cast<Kept>(std::move(kept_));  // made mutable, shared with none
    } else {
      kept_.reset();
      kept = std::make_shared<Kept>();
    }
    kept->bytes.assign(bytes);
    // Most stored texts are ASCII, which decodes to itself: one copy serves as both.
    kept->same = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (kept->same) {
      kept->value.clear();
      std::string::assign(bytes);
    } else {
      plat::sjis::decodeInto(bytes, kept->value);
      std::string::assign(kept->value);
    }
    kept_ = std::move(kept);
  }
  // Forgets the stored bytes: the next write encodes the value.
  void forgetStored() { kept_.reset(); }

 private:
  // What a read remembers. Never changed once made, so copies of a record (a slip is copied
  // between its working and stored buffers several times a save) share it instead of copying two
  // more strings per field.
  struct Kept {
    std::string bytes, value;
    bool same = false;
    const std::string& decoded() const { return same ? bytes : value; }
  };
  std::shared_ptr<const Kept> kept_;
};

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

// Counts the bytes a type occupies.
struct Measure {
  std::size_t size = 0;
  void i16(std::int16_t&) { size += 2; }
  void i32(std::int32_t&) { size += 4; }
  void i64(std::int64_t&) { size += 8; }
  void u8(std::uint8_t&) { size += 1; }
  void f32(float&) { size += 4; }
  void cur(Currency&) { size += 8; }
  void text(std::string&, std::size_t n) { size += n; }
  void text(Text&, std::size_t n) { size += n; }
  void raw(std::string&, std::size_t n) { size += n; }
  void i16(auto& arr) requires requires { arr.size(); } { size += 2 * arr.size(); }
  void i32(auto& arr) requires requires { arr.size(); } { size += 4 * arr.size(); }
  void u8(auto& arr) requires requires { arr.size(); } { size += arr.size(); }
  void cur(auto& arr) requires requires { arr.size(); } { size += 8 * arr.size(); }
  void text(auto& arr, std::size_t n) requires requires { arr.size(); } { size += n * arr.size(); }
};

class Writer {
 public:
  explicit Writer(unsigned char* out) : p_(out) {}
  void i16(const std::int16_t& v) { put(&v, 2); }
  void i32(const std::int32_t& v) { put(&v, 4); }
  void i64(const std::int64_t& v) { put(&v, 8); }
  void u8(const std::uint8_t& v) { put(&v, 1); }
  void f32(const float& v) { put(&v, 4); }
  void cur(const Currency& v) { put(&v.raw, 8); }
  void text(const std::string& v, std::size_t n) {
    plat::sjis::toField(v, reinterpret_cast<char*>(p_), n);
    p_ += n;
  }
  void text(const Text& v, std::size_t n) {
    if (const std::string* kept = v.unchangedBytes(n)) return put(kept->data(), n);
    text(static_cast<const std::string&>(v), n);
  }
  // Bytes carried as they are (zero-padded to n).
  void raw(const std::string& v, std::size_t n) {
    std::memset(p_, 0, n);
    std::memcpy(p_, v.data(), std::min(n, v.size()));
    p_ += n;
  }
  void i16(const auto& arr) requires requires { arr.size(); } { for (auto& x : arr) i16(x); }
  void i32(const auto& arr) requires requires { arr.size(); } { for (auto& x : arr) i32(x); }
  void u8(const auto& arr) requires requires { arr.size(); } { for (auto& x : arr) u8(x); }
  void cur(const auto& arr) requires requires { arr.size(); } { for (auto& x : arr) cur(x); }
  void text(const auto& arr, std::size_t n) requires requires { arr.size(); } { for (auto& x : arr) text(x, n); }

 private:
  void put(const void* src, std::size_t n) {
    std::memcpy(p_, src, n);
    p_ += n;
  }
  unsigned char* p_;
};

class Reader {
 public:
  explicit Reader(const unsigned char* in) : p_(in) {}
  void i16(std::int16_t& v) { get(&v, 2); }
  void i32(std::int32_t& v) { get(&v, 4); }
  void i64(std::int64_t& v) { get(&v, 8); }
  void u8(std::uint8_t& v) { get(&v, 1); }
  void f32(float& v) { get(&v, 4); }
  void cur(Currency& v) { get(&v.raw, 8); }
  void text(std::string& v, std::size_t n) {
    plat::sjis::decodeInto(std::string_view(reinterpret_cast<const char*>(p_), n), v);
    p_ += n;
  }
  void text(Text& v, std::size_t n) {
    v.setRead(std::string_view(reinterpret_cast<const char*>(p_), n));
    p_ += n;
  }
  void raw(std::string& v, std::size_t n) {
    v.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
  }
  void i16(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) i16(x); }
  void i32(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) i32(x); }
  void u8(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) u8(x); }
  void cur(auto& arr) requires requires { arr.size(); } { for (auto& x : arr) cur(x); }
  void text(auto& arr, std::size_t n) requires requires { arr.size(); } { for (auto& x : arr) text(x, n); }

 private:
  void get(void* dst, std::size_t n) {
    std::memcpy(dst, p_, n);
    p_ += n;
  }
  const unsigned char* p_;
};

// Finds where one field of a record lies: walks the fields, measuring each, until it meets the
// field at `target`.
struct Locate {
  const void* target = nullptr;
  std::size_t at = 0, found = static_cast<std::size_t>(-1);
  void step(const void* field, std::size_t bytes) {
    if (field == target) found = at;
    at += bytes;
  }
  template <class X> void i16(X& v) { Measure m; m.i16(v); step(&v, m.size); }
  template <class X> void i32(X& v) { Measure m; m.i32(v); step(&v, m.size); }
  template <class X> void i64(X& v) { Measure m; m.i64(v); step(&v, m.size); }
  template <class X> void u8(X& v) { Measure m; m.u8(v); step(&v, m.size); }
  template <class X> void f32(X& v) { Measure m; m.f32(v); step(&v, m.size); }
  template <class X> void cur(X& v) { Measure m; m.cur(v); step(&v, m.size); }
  template <class X> void text(X& v, std::size_t n) { Measure m; m.text(v, n); step(&v, m.size); }
  void raw(std::string& v, std::size_t n) { step(&v, n); }
};

// Writes the field at `target` where it lies in a record's bytes, and nothing else.
class FieldWriter {
 public:
  FieldWriter(const void* target, unsigned char* out) : target_(target), out_(out) {}
  template <class X> void i16(const X& v) { step(&v, 2 * count(v), [&](Writer& w) { w.i16(v); }); }
  template <class X> void i32(const X& v) { step(&v, 4 * count(v), [&](Writer& w) { w.i32(v); }); }
  template <class X> void i64(const X& v) { step(&v, 8 * count(v), [&](Writer& w) { w.i64(v); }); }
  template <class X> void u8(const X& v) { step(&v, count(v), [&](Writer& w) { w.u8(v); }); }
  template <class X> void f32(const X& v) { step(&v, 4, [&](Writer& w) { w.f32(v); }); }
  template <class X> void cur(const X& v) { step(&v, 8 * count(v), [&](Writer& w) { w.cur(v); }); }
  template <class X> void text(const X& v, std::size_t n) { step(&v, n * texts(v), [&](Writer& w) { w.text(v, n); }); }
  void raw(const std::string& v, std::size_t n) { step(&v, n, [&](Writer& w) { w.raw(v, n); }); }

 private:
  template <class X> static std::size_t count(const X& v) {
    if constexpr (requires { v.size(); }) return v.size(); else return 1;
  }
  template <class X> static std::size_t texts(const X& v) {
    if constexpr (requires { v[0].size(); }) return v.size(); else return 1;
  }
  template <class F> void step(const void* field, std::size_t bytes, F write) {
    if (field == target_) {
      Writer w(out_ + at_);
      write(w);
    }
    at_ += bytes;
  }
  const void* target_;
  unsigned char* out_;
  std::size_t at_ = 0;
};

// The byte offset of a field in T's stored record, for code that reads or sets one byte of many
// records (a flag) without decoding and encoding their texts.
template <class T, class M>
std::size_t offsetOf(M T::*member) {
  T t{};
  Locate l;
  l.target = &(t.*member);
  T::fields(l, t);
  return l.found;
}

template <class T>
std::size_t measure() {
  T t{};
  Measure m;
  T::fields(m, t);
  return m.size;
}

// The record's kSize bytes written at out (a caller with a buffer of its own saves the string).
template <class T>
void encodeInto(const T& rec, unsigned char* out) {
  Writer w(out);
  T::fields(w, rec);
}

// Writes one field of rec (rec.*member) into its place in rec's kSize bytes at out and leaves the
// other bytes as they are: a writer that changes one field of a record it has just encoded
// encodes only that field again.
template <class T, class M>
void encodeFieldInto(const T& rec, M T::*member, unsigned char* out) {
  FieldWriter w(&(rec.*member), out);
  T::fields(w, rec);
}

// The record's kSize bytes.
template <class T>
std::string encode(const T& rec) {
  std::string out(T::kSize, '\0');
  encodeInto(rec, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// Decodes the first kSize bytes (missing bytes read as zero).
template <class T>
void decode(std::string_view bytes, T& rec) {
  if (bytes.size() >= T::kSize) {
    Reader r(reinterpret_cast<const unsigned char*>(bytes.data()));
    return T::fields(r, rec);
  }
  std::string buf(T::kSize, '\0');
  if (!bytes.empty()) std::memcpy(buf.data(), bytes.data(), bytes.size());
  Reader r(reinterpret_cast<const unsigned char*>(buf.data()));
  T::fields(r, rec);
}

template <class T>
T decoded(std::string_view bytes) {
  T rec{};
  decode(bytes, rec);
  return rec;
}

}  // namespace codec
