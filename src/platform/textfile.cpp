/*
 * Turns the bytes of a file into UTF-8 lines, and lines back into the bytes of a file.
 * ReadTextLines has ReadRegularFile bring the whole content into memory under a size bound, passes
 * it through DecodeToUtf8 and only then cuts it at line ends, so UTF-16 is split on characters and
 * not on raw bytes. Writing builds the complete body before it touches the disk. Both directions
 * use kCp1252High, by index to decode and by search to encode.
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/engine_error.h"

namespace vx::platform {

// The range picks the shortest form, and each continuation byte carries six bits: U+20AC gives
// 0xE0|2, 0x80|2 and 0x80|0x2C, that is E2 82 AC. Surrogates and values above 0x10FFFF are not
// checked here, so the caller has to replace them first, as DecodeUtf16 does with half pairs.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

namespace {

// Windows-1252 code points of bytes 0x80..0x9F (0 where the page has none).
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Well-formed UTF-8 only: overlong forms and encoded surrogates are not
// UTF-8, and passing them on would put invalid text into messages.
bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Leads C0 and C1 could only start overlong forms and F5 upwards lies past U+10FFFF, so they
    // reach the final else like a stray continuation byte.
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // E0 followed by less than A0 would encode a value below U+0800, which fits two bytes.
      if (c == 0xE0) low = 0xA0;
      // ED followed by A0 or more would give D800 to DFFF, the surrogates.
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      // F0 with a second byte below 90 would stay under U+10000; F4 with one above 8F would pass
      // U+10FFFF.
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (len > 1) {
      const auto second = static_cast<unsigned char>(s[i + 1]);
      if (second < low || second > high) return false;
    }
    for (std::size_t k = 2; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string DecodeUtf16(const std::string& bytes, std::size_t start, bool bigEndian) {
  std::string out;
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    std::uint32_t u = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      auto c0 = static_cast<unsigned char>(bytes[i + 2]);
      auto c1 = static_cast<unsigned char>(bytes[i + 3]);
      std::uint32_t lo = bigEndian ? (c0 << 8 | c1) : (c1 << 8 | c0);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i then skips
        // the low unit.
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    // Half a pair alone encodes no character.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

// Text that says it is UTF-8 (by its byte-order mark) but holds bytes that
// are not: each byte that starts no valid sequence becomes U+FFFD.
std::string ReplaceInvalidUtf8(const std::string& bytes, std::size_t start) {
  std::string out;
  out.reserve(bytes.size() - start);
  std::size_t i = start;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len <= bytes.size() && IsValidUtf8(bytes.substr(i, len))) {
      out.append(bytes, i, len);
      i += len;
    } else {
      AppendUtf8(out, 0xFFFD);
      // Moving on by a single byte lets decoding resume at the next good character: 41 E2 42 gives
      // "A", U+FFFD, "B".
      ++i;
    }
  }
  return out;
}

}  // namespace

// Without a byte-order mark, one invalid sequence makes the whole text Windows-1252: 63 61 66 E9
// ends in a lead byte with nothing after it, so E9 is read as U+00E9 and comes out as C3 A9.
std::string DecodeToUtf8(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    const std::string rest = bytes.substr(3);
    return IsValidUtf8(rest) ? rest : ReplaceInvalidUtf8(bytes, 3);
  }
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return DecodeUtf16(bytes, 2, false);
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return DecodeUtf16(bytes, 2, true);
  if (IsValidUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xA0) {
      // Where the table holds 0 the byte keeps its own value as code point, so 0x81 becomes
      // U+0081.
      AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

namespace {

std::string ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  const auto fail = [&path](const std::string& why) -> EngineError {
    return EngineError("Cannot read the file \"" + path + "\": " + why);
  };
  // Non-blocking open, so that a FIFO in the file's place cannot hold the
  // engine until someone writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw fail(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asked of the open descriptor and not of the path, so the answer is about the very file that is
  // read below.
  if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) {
    throw fail(S_ISDIR(st.st_mode)    ? "it is a folder"
               : S_ISFIFO(st.st_mode) ? "it is a named pipe, not a regular file"
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device, not a regular file"
                                                             : "it is not a regular file");
  }
  const auto tooLarge = [&] {
    return fail("it is larger than " + std::to_string(maxBytes) + " bytes, more than a text file of the engine holds");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw tooLarge();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  for (;;) {
    // A file that grows while it is read is still held to the bound.
    if (done == bytes.size()) {
      if (bytes.size() > maxBytes) throw tooLarge();
      // The buffer may reach one byte over the bound, which tells a file of exactly maxBytes from
      // a longer one. An empty file gets its 4096 bytes here before the first read, since a read
      // of length zero returns 0 and would look like the end.
      bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t r = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw fail(std::strerror(errno));
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  if (done > maxBytes) throw tooLarge();
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path, std::size_t maxBytes) {
  const std::string bytes = ReadRegularFile(path, maxBytes);
  const std::string text = DecodeToUtf8(bytes);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Text after the last line end is still a line, but a closing line end adds no empty one:
  // "a\r\n\r\nb\n" gives "a", "" and "b".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Continuation bytes are masked without being checked, so the input should be valid UTF-8. A stray
// byte, or a lead whose sequence is cut off by the end, gives one "?".
std::string Utf8ToWindows1252(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < text.size()) {
      cp = 0xFFFF + 1;  // outside the code page
      len = 4;
    } else {
      cp = '?';
    }
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    // The zero entries cannot match, because a NUL was already written above. U+20AC is found at k
    // = 0 and gives the byte 0x80.
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

void WriteTextFileAtomic(const std::string& path, const std::vector<std::string>& lines, TextEncoding encoding) {
  std::string body;
  for (const auto& l : lines) {
    body += encoding == TextEncoding::Windows1252 ? Utf8ToWindows1252(l) : l;
    body += "\r\n";
  }
  // Placed beside the target, because rename does not work across file systems.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EngineError("Cannot write the file \"" + path + "\": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < body.size()) {
    const ssize_t w = ::write(fd, body.data() + done, body.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close and unlink may overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw EngineError("Cannot write the file \"" + path + "\": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(w);
  }
  // The data is flushed before the rename, so the target's name is not given to content that
  // failed to reach the disk. The error is kept because close may change errno.
  const bool synced = ::fsync(fd) == 0;
  const int syncErr = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const int err = synced ? errno : syncErr;
    ::unlink(tmp.c_str());
    throw EngineError("Cannot write the file \"" + path + "\": " + std::strerror(err));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw EngineError("Cannot write the file \"" + path + "\": " + std::strerror(err));
  }
}

}  // namespace vx::platform
