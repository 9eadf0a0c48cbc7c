/*
 * Recognises a compressed core by its first bytes and unpacks it into a file without a name.
 * UnpackCore asks the frames for their size, opens the output, then runs one of three decoders,
 * which hands pieces of up to 1 MB to a Sink that checks the limits and writes. The stated size
 * both bounds the Sink and decides whether memory may stand in for a disk file.
 */
#include "platform/process/core_decompress.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lz4frame.h>
#include <lzma.h>
#include <optional>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
// For ZSTD_findDecompressedSize, which sums the sizes of every frame.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Where unpacked bytes go, refusing any past the bound.
class Sink {
public:
    // A file of a file system takes no more than that file system has free now.
    Sink(int fd, std::optional<std::uint64_t> bound) : m_fd(fd), m_bound(bound) {
        // Some file systems report no block count; m_room then stays unset and only m_bound, if
        // there is one, limits the output.
        struct statvfs space {};
        if (::fstatvfs(fd, &space) == 0 && space.f_blocks != 0) {
            m_room = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        }
    }

    bool Write(const void* bytes, std::size_t size, std::string* error) {
        // Compared by subtraction so that a huge size cannot wrap a sum. m_written never passes
        // either limit, since a piece is checked whole before any of it is written: with a bound
        // of 100 and 90 written, 10 more bytes pass and 11 are refused.
        if (m_bound && size > *m_bound - m_written) {
            *error = "it unpacks to more than the " + std::to_string(*m_bound) +
                     " bytes it says it holds";
            return false;
        }
        if (m_room && size > *m_room - m_written) {
            *error = "it unpacks to more than the " + std::to_string(*m_room) +
                     " bytes free for its temporary file";
            return false;
        }
        const auto* at = static_cast<const char*>(bytes);
        while (size > 0) {
            // write may take only part of a piece, so the loop goes on from where it stopped;
            // m_written grows by what really went out.
            const ssize_t done = ::write(m_fd, at, size);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                *error = std::string("it cannot be unpacked: ") + std::strerror(errno);
                return false;
            }
            at += done;
            size -= static_cast<std::size_t>(done);
            m_written += static_cast<std::uint64_t>(done);
        }
        return true;
    }

    std::uint64_t Written() const { return m_written; }

private:
    int m_fd;
    std::optional<std::uint64_t> m_bound;
    std::optional<std::uint64_t> m_room;
    std::uint64_t m_written = 0;
};

const char* kCutShort = "the compressed file is cut short";

bool UnpackZstd(const unsigned char* data, std::size_t size, Sink& sink, std::string* error) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr) {
        *error = "it cannot be unpacked: no memory";
        return false;
    }
    std::vector<char> out(kChunk);
    ZSTD_inBuffer in{data, size, 0};
    // Nonzero until a frame is complete and flushed, so input that is empty or ends inside a frame
    // reaches the second loop, where a call that yields nothing shows that the rest is missing.
    std::size_t left = 1;
    bool ok = true;
    while (ok && in.pos < in.size) {
        ZSTD_outBuffer piece{out.data(), out.size(), 0};
        left = ZSTD_decompressStream(context, &piece, &in);
        if (ZSTD_isError(left)) {
            *error = std::string("its zstd data is damaged (") + ZSTD_getErrorName(left) + ")";
            ok = false;
            break;
        }
        ok = sink.Write(out.data(), piece.pos, error);
    }
    // Bytes still held inside the decoder come out without more input.
    while (ok && left != 0) {
        ZSTD_outBuffer piece{out.data(), out.size(), 0};
        left = ZSTD_decompressStream(context, &piece, &in);
        if (ZSTD_isError(left) || piece.pos == 0) {
            *error = kCutShort;
            ok = false;
            break;
        }
        ok = sink.Write(out.data(), piece.pos, error);
    }
    ZSTD_freeDCtx(context);
    return ok;
}

bool UnpackLz4(const unsigned char* data, std::size_t size, Sink& sink, std::string* error) {
    LZ4F_dctx* context = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) {
        *error = "it cannot be unpacked: no memory";
        return false;
    }
    std::vector<char> out(kChunk);
    std::size_t at = 0;
    std::size_t hint = 1;
    bool ok = true;
    // A hint of 0 marks the end of a frame. Input left after it is decoded as a further frame; a
    // nonzero hint with no input left means the decoder may still hold output, so it is called
    // until it finishes or yields nothing.
    while (ok && (at < size || hint != 0)) {
        std::size_t produced = out.size();
        std::size_t consumed = size - at;
        hint = LZ4F_decompress(context, out.data(), &produced, data + at, &consumed, nullptr);
        if (LZ4F_isError(hint)) {
            *error = std::string("its lz4 data is damaged (") + LZ4F_getErrorName(hint) + ")";
            ok = false;
            break;
        }
        at += consumed;
        if (at >= size && hint != 0 && produced == 0) {
            *error = kCutShort;
            ok = false;
            break;
        }
        ok = sink.Write(out.data(), produced, error);
    }
    LZ4F_freeDecompressionContext(context);
    return ok;
}

bool UnpackXz(const unsigned char* data, std::size_t size, Sink& sink, std::string* error) {
    lzma_stream stream = LZMA_STREAM_INIT;
    // UINT64_MAX sets no memory limit on the decoder. LZMA_CONCATENATED makes it read on through
    // further streams, and then it reports the end only under LZMA_FINISH.
    if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
        *error = "it cannot be unpacked: no memory";
        return false;
    }
    std::vector<unsigned char> out(kChunk);
    stream.next_in = data;
    stream.avail_in = size;
    bool ok = true;
    for (;;) {
        stream.next_out = out.data();
        stream.avail_out = out.size();
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        // Written before the result is looked at, because the call that returns LZMA_STREAM_END
        // can also deliver the last bytes.
        ok = sink.Write(out.data(), out.size() - stream.avail_out, error);
        if (!ok || result == LZMA_STREAM_END) {
            break;
        }
        // The whole input was given at the start and the output buffer is emptied each round, so
        // LZMA_BUF_ERROR points to missing input.
        if (result != LZMA_OK) {
            *error = result == LZMA_BUF_ERROR ? kCutShort : "its xz data is damaged";
            ok = false;
            break;
        }
    }
    lzma_end(&stream);
    return ok;
}

// What the frames say they unpack to, when all of them say it (zstd's do; lz4's and xz's
// sizes are not known before the end).
std::optional<std::uint64_t> StatedSize(CoreCompression format, const unsigned char* data,
                                        std::size_t size) {
    if (format == CoreCompression::Zstd) {
        const unsigned long long stated = ZSTD_findDecompressedSize(data, size);
        // Both special values lie at the top of the 64-bit range and would otherwise serve as an
        // enormous bound.
        if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != ZSTD_CONTENTSIZE_ERROR) {
            return stated;
        }
    }
    return std::nullopt;
}

// Tries $TMPDIR, then /tmp, moving on when a folder cannot take an unnamed file. The file vanishes
// once its descriptor and mappings are gone. Memory is the last resort and needs a stated size,
// which keeps the amount bounded. On -1, errno is from the last attempt, and UnpackCore reports
// it.
int UnnamedFile(bool memoryAllowed) {
    const char* folder = std::getenv("TMPDIR");
    for (const char* place : {folder, "/tmp"}) {
        if (place != nullptr && *place != '\0') {
            const int fd = ::open(place, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd >= 0) {
                return fd;
            }
        }
    }
    return memoryAllowed ? ::memfd_create("memscape-core", MFD_CLOEXEC) : -1;
}

} // namespace

CoreCompression CompressionOf(const unsigned char* data, std::size_t size) {
    static const unsigned char kZstd[] = {0x28, 0xB5, 0x2F, 0xFD};
    static const unsigned char kLz4[] = {0x04, 0x22, 0x4D, 0x18};
    static const unsigned char kXz[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    const auto begins = [&](const unsigned char* magic, std::size_t length) {
        return size >= length && std::memcmp(data, magic, length) == 0;
    };
    return begins(kZstd, sizeof kZstd) ? CoreCompression::Zstd
           : begins(kLz4, sizeof kLz4) ? CoreCompression::Lz4
           : begins(kXz, sizeof kXz)   ? CoreCompression::Xz
                                       : CoreCompression::None;
}

// Expects a format other than None. On success the descriptor belongs to the caller, who must
// close it; on failure it is closed here and *unpacked is left alone.
int UnpackCore(CoreCompression format, const unsigned char* data, std::size_t size,
               std::uint64_t* unpacked, std::string* error) {
    const std::optional<std::uint64_t> stated = StatedSize(format, data, size);
    const int fd = UnnamedFile(stated.has_value());
    if (fd < 0) {
        *error =
            std::string("it cannot be unpacked: no temporary file (") + std::strerror(errno) + ")";
        return -1;
    }
    Sink sink(fd, stated);
    const bool ok = format == CoreCompression::Zstd  ? UnpackZstd(data, size, sink, error)
                    : format == CoreCompression::Lz4 ? UnpackLz4(data, size, sink, error)
                    : format == CoreCompression::Xz  ? UnpackXz(data, size, sink, error)
                                                     : false;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    *unpacked = sink.Written();
    return fd;
}
