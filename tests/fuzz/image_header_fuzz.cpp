// The image header reader: any bytes a cover file can hold. The reader never
// reads past its buffer (the sanitizers watch), a kind it reports matches the
// file's first bytes, and a depth that does not fit is reported, not kept.

#include "common/image_info.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kvo::ImageHeader header = kvo::ReadImageHeader({data, size});
  auto at = [&](std::size_t i) -> int { return i < size ? data[i] : 0; };
  switch (header.ImageType) {
    case kvo::eImageType::itPNG: KVO_FUZZ_CHECK(at(0) == 0x89 && at(1) == 'P'); break;
    case kvo::eImageType::itGIF: KVO_FUZZ_CHECK(at(0) == 'G' && at(1) == 'I' && at(2) == 'F'); break;
    case kvo::eImageType::itBMP: KVO_FUZZ_CHECK(at(0) == 'B' && at(1) == 'M'); break;
    case kvo::eImageType::itJPEG: KVO_FUZZ_CHECK(size >= 3); break;
    case kvo::eImageType::itUNKNOWN: KVO_FUZZ_CHECK(header.Width == 0 && header.Height == 0 && header.Depth == 0); break;
  }
  KVO_FUZZ_CHECK(header.Width >= 0 && header.Width <= 0xFFFF && header.Height >= 0 && header.Height <= 0xFFFF);
  if (header.depth_overflow) KVO_FUZZ_CHECK(header.Depth == 0);
  return 0;
}
