/*
 * Reads and writes the Photoshop image-resource block that carries IPTC records. Decoding walks
 * the 8BIM resources after the signature, checks every length against the bytes left, and copies
 * out the data of the first resource 0x0404. Encoding builds a block holding only that resource.
 * Every integer in the block is big-endian and goes through the two helpers.
 */
#include "io/iptc.h"

#include <algorithm>
#include <cstring>

namespace quillmere {

namespace {

// sizeof counts the terminating zero, so the signature is compared and written as 14 bytes.
constexpr char PhotoshopSignature[] = "Photoshop 3.0";  // stored with its terminating zero
constexpr std::size_t SignatureBytes = sizeof PhotoshopSignature;
constexpr std::uint16_t IPTCResourceID = 0x0404;

// Builds the number most significant byte first: bytes 0x04 0x04 with size 2 give 0x0404.
std::uint32_t GetBE(const std::uint8_t* bytes, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Appends the low `size` bytes of value, highest first: 0x0404 with size 2 gives 0x04, 0x04.
void PutBE(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

bool DecodeIPTCResource(const std::vector<std::uint8_t>& block,
                        std::vector<std::uint8_t>& records) {
    if (block.size() < SignatureBytes ||
        std::memcmp(block.data(), PhotoshopSignature, SignatureBytes) != 0) {
        return false;
    }
    std::size_t pos = SignatureBytes;
    // Each resource: "8BIM", 16-bit id, a Pascal name padded to even length, 32-bit size, data
    // padded to even length. Every length is checked against what is left.
    while (pos + 12 <= block.size()) {
        if (std::memcmp(block.data() + pos, "8BIM", 4) != 0) {
            return false;
        }
        const std::uint32_t id = GetBE(block.data() + pos + 4, 2);
        // A length byte plus that many characters, rounded up to even: length 0 takes 2 bytes, and
        // length 3 takes (3 + 2) & ~1 = 4.
        const std::size_t nameBytes = (std::size_t{block[pos + 6]} + 2) & ~std::size_t{1};
        pos += 6 + nameBytes;
        // The loop's 12-byte check only covers a 2-byte name, so a longer name needs this check
        // before the size field is read.
        if (pos + 4 > block.size()) {
            return false;
        }
        const std::size_t size = GetBE(block.data() + pos, 4);
        pos += 4;
        // Written as a subtraction so that a huge size cannot overflow pos + size; pos is at most
        // block.size() here.
        if (size > block.size() - pos) {
            return false;
        }
        if (id == IPTCResourceID) {
            records.assign(block.begin() + static_cast<std::ptrdiff_t>(pos),
                           block.begin() + static_cast<std::ptrdiff_t>(pos + size));
            return true;
        }
        // If the pad byte of odd data is absent at the block's end, pos passes the end and the
        // loop stops.
        pos += size + (size & 1);
    }
    return false;
}

std::vector<std::uint8_t> EncodeIPTCResource(const std::vector<std::uint8_t>& records) {
    std::vector<std::uint8_t> block;
    block.reserve(SignatureBytes + 12 + records.size() + 1);
    for (const char c : PhotoshopSignature) {
        block.push_back(static_cast<std::uint8_t>(c));
    }
    for (const char c : {'8', 'B', 'I', 'M'}) {
        block.push_back(static_cast<std::uint8_t>(c));
    }
    PutBE(block, IPTCResourceID, 2);
    // A zero length byte and its pad byte: the shortest name that DecodeIPTCResource accepts.
    PutBE(block, 0, 2);  // empty name, padded
    PutBE(block, static_cast<std::uint32_t>(records.size()), 4);
    block.insert(block.end(), records.begin(), records.end());
    if (records.size() % 2 != 0) {
        block.push_back(0);
    }
    return block;
}

}  // namespace quillmere
