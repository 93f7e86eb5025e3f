#include "Printable.h"

namespace {

// The length of the UTF-8 sequence of a character worth showing at the
// start of text, or 0 if its first byte is to be escaped.
std::size_t ShownSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  const std::size_t length = lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3 : lead >= 0xf0 && lead < 0xf5 ? 4 : 0;
  if (length == 0 || text.size() < length) return 0;
  char32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xd800 && code < 0xe000) || code > 0x10ffff) return 0;
  // Escaped: what is invisible or reorders text (C1 controls, the soft
  // hyphen, zero-width characters, bidirectional marks, embeddings,
  // overrides and isolates, line and paragraph separators, the byte order
  // mark), and what looks like a plain space or like nothing but is another
  // character: the no-break spaces, the spaces of other widths, the
  // ideographic and ogham spaces, the Mongolian vowel separator and the
  // Hangul fillers. A name or a number holding one would be shown as the
  // word it imitates.
  const bool invisible = code <= 0xa0 || code == 0xad || code == 0x115f || code == 0x1160 || code == 0x1680 ||
                         code == 0x180e || (code >= 0x2000 && code <= 0x200f) || (code >= 0x2028 && code <= 0x202f) ||
                         (code >= 0x205f && code <= 0x206f) || code == 0x3000 || code == 0x3164 || code == 0xfeff ||
                         code == 0xffa0;
  return invisible ? 0 : length;
}

std::size_t KeptSequence(std::string_view text, Keep keep) {
  if (keep == Keep::kUtf8) return ShownSequence(text);
  const unsigned char c = static_cast<unsigned char>(text[0]);
  return c >= ' ' && c <= '~' && c != '\\' ? 1 : 0;
}

}  // namespace

std::string Printable(std::string_view text, Keep keep, std::size_t most) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const bool cut = text.size() > most;
  if (cut) text = text.substr(0, most);
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = KeptSequence(text, keep);
    if (length > 0) {
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    const unsigned char escaped = static_cast<unsigned char>(text[0]);
    shown += {'\\', 'x', kDigits[escaped >> 4], kDigits[escaped & 0xf]};
    text.remove_prefix(1);
  }
  return cut ? shown + "..." : shown;
}
