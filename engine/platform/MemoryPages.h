// Handing memory back to the system before it is freed.
#pragma once

#include <cstddef>
#include <string>

namespace kovra {

// Tells the system that the whole pages inside [data, data + bytes) are no
// longer needed: they stop counting towards the process's memory, and read
// as zeros if read again. For storage that is about to be freed; partial
// pages at either end are left alone, so the allocator's own words beside
// the block are never touched. Does nothing where the system has no such call.
void ReleaseWholePages(const void* data, size_t bytes);

// Gives `text` room for at least `needed` units, growing it geometrically.
// A large text is moved into its new storage a piece at a time and each
// piece's old pages are released once copied, so the process never holds the
// old and the new storage of the text in full at once.
void ReserveReleasingOld(std::u16string& text, size_t needed);

}  // namespace kovra
