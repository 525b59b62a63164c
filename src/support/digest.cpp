/*
 * Computes SHA-256 digests of memory and of files, and converts bytes to and from hexadecimal and
 * Base64 text. Digests of memory end in the span overload, which hashes in one call, while a file
 * is fed piece by piece into a digest context. Both routes to a hexadecimal digest finish in
 * to_hex().
 */
#include "support/digest.h"

#include "support/os_error.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace brin::support {

Sha256 sha256(std::span<const std::uint8_t> bytes)
{
    Sha256 digest {};
    unsigned int length = 0;
    // EVP_Digest cannot fail for SHA-256 short of exhausted memory.
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

Sha256 sha256(std::string_view text)
{
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string sha256_hex(std::string_view bytes)
{
    return to_hex(sha256(bytes));
}

Result<std::string> sha256_file_hex(const std::filesystem::path& file)
{
    constexpr std::size_t chunk = 1024 * 1024;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(os_error_text(errno));
    // Closes the descriptor on each return below. The guard holds the address of fd, so fd must
    // stay declared before it and unchanged until it runs.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<std::uint8_t> buffer(chunk);
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal can interrupt a read before it delivers data; that is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error(os_error_text(errno));
        if (n == 0)
            break;
        // A read may fill just part of the buffer, so only its first n bytes are hashed; the rest
        // may be left from an earlier piece.
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    Sha256 digest {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return to_hex(digest);
}

std::string to_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xf]);
    }
    return out;
}

std::string to_base64(std::span<const std::uint8_t> bytes)
{
    // Each started group of three bytes takes four characters: 4 bytes need 4 * ((4 + 2) / 3) = 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return std::nullopt;
    // The block decoder counts the padding as zero bytes.
    auto padding = static_cast<std::size_t>(text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0);
    // For example, "TQ==" decodes to three bytes, and dropping two for the padding leaves the
    // single byte "M".
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

} // namespace brin::support
