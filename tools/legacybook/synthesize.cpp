#include "tools/legacybook/legacy_book.h"

namespace legacybook {

Book SynthesizeLegacyBook(int, std::uint32_t) { return LegacySchema(); }

}  // namespace legacybook
