// Methods of older and other LZH programs: -lh1- (LHarc 1.x), -lhx-, LArc's
// -lz5- and -lzs-, PMarc's -pm0-, -pm1- and -pm2-, decoded by lhasa's library,
// and LHa 2.x's -lh2- and -lh3-, decoded by our own (lzhlh23.h). Kept apart from lzh.h: the self-extracting stub decodes only the
// methods this project writes and does not carry them.
#pragma once
#include <cstdint>

#include "lzh.h"

// True when tag names one of the methods above.
bool LzhOldMethodKnown(const uint8_t tag[5]);

// Decodes packedSize bytes (pulled through read, never more) of the method
// named by tag into exactly originalSize bytes (pushed through write). Returns
// an LzhCodecResult: LZH_CODEC_TRUNCATED when the data ends before the
// original size is reached, LZH_CODEC_BAD_DATA when the decoder gives up on
// codes or tables it cannot use, LZH_CODEC_NO_MEMORY when its memory cannot be
// had or the size is beyond what it can count.
int LzhDecodeOld(const uint8_t tag[5], uint64_t packedSize, uint64_t originalSize, LzhReadFn read,
                 void* readContext, LzhWriteFn write, void* writeContext);
