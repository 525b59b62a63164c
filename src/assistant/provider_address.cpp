/*
 * Decides whether a provider address may be used and returns it in normal form. The text is
 * cleaned, its scheme read and its backslashes turned before curl parses it, so the checks on
 * user, query and host judge curl's reading. The first failed check gives the error. Plain HTTP
 * passes only for localhost and for private or loopback addresses.
 */
#include "assistant/provider_address.h"
#include "support/trim_char_pair.h"
#include "support/utf8.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace brin::assistant {

using support::Error;

namespace {

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What the URL standard drops before parsing: surrounding C0 controls and
// spaces, and every tab and line break inside.
std::string strip_url_noise(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string out;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

// The scheme in lower case, or none when the text has no valid scheme.
std::optional<std::string> url_scheme(std::string_view text)
{
    // `api.host:80` reads as scheme `api.host`, which the caller then turns down as neither http
    // nor https.
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return ascii_lower(text.substr(0, colon));
}

// Owns a curl URL handle, freed with curl_url_cleanup. Outside code gets one only through `parse`,
// which refuses an address without a host, so callers may dereference that part.
class ParsedUrl {
public:
    static std::optional<ParsedUrl> parse(const std::string& text)
    {
        ParsedUrl url;
        if (!url.m_handle || curl_url_set(url.m_handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
            return std::nullopt;
        if (!url.part(CURLUPART_HOST) || url.part(CURLUPART_HOST)->empty())
            return std::nullopt;
        return url;
    }

    std::optional<std::string> part(CURLUPart which) const
    {
        char* value = nullptr;
        // curl reports an absent part as an error code, which becomes none here; the string it
        // hands out must be freed with curl_free.
        if (curl_url_get(m_handle.get(), which, &value, 0) != CURLUE_OK || !value)
            return std::nullopt;
        std::string out(value);
        curl_free(value);
        return out;
    }

private:
    ParsedUrl() : m_handle(curl_url(), curl_url_cleanup) {}
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> m_handle;
};

// Looks for the refused words anywhere in a parameter's name, not in its value. For
// `v=1&api%5FKey=x` the second name decodes to `api_key`, which contains `key`, so the answer is
// true; `monkey=1` is refused as well.
bool has_credential_parameter(std::string_view query)
{
    static constexpr std::array<std::string_view, 7> refused { "key", "token", "secret", "password", "signature",
        "credential", "auth" };
    std::size_t start = 0;
    while (start <= query.size()) {
        // The last pair has no `&`; its end is the query's size and the next start lies one past
        // it, which ends the loop.
        auto end = std::min(query.find('&', start), query.size());
        auto pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        std::string name(pair.substr(0, pair.find('=')));
        // Turned before decoding, so an encoded plus (`%2B`) stays a plus.
        std::replace(name.begin(), name.end(), '+', ' ');
        name = ascii_lower(support::percent_decode_lossy(name));
        for (auto word : refused) {
            if (name.find(word) != std::string::npos)
                return true;
        }
    }
    return false;
}

// A ".local" name is not local by its spelling: public DNS may answer it,
// and a key sent there in the clear would cross the internet.
bool is_local_host(std::string_view host)
{
    // curl gives an IPv6 host in brackets, which inet_pton does not accept.
    auto bare = ascii_lower(support::trim_char_pair(host, '[', ']'));
    return bare == "localhost" || is_private_or_loopback_address(bare);
}

} // namespace

bool is_private_or_loopback_address(std::string_view host)
{
    std::string text(host);
    unsigned char bytes[16] {};
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        // 10/8, 127/8, 172.16/12 and 192.168/16. For the third, the mask keeps the upper four
        // bits: 31 & 0xf0 = 16 matches, 32 & 0xf0 = 32 does not.
        return bytes[0] == 10 || bytes[0] == 127 || (bytes[0] == 172 && (bytes[1] & 0xf0) == 16)
            || (bytes[0] == 192 && bytes[1] == 168);
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        static constexpr unsigned char loopback[16] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        // ::1, or a unique local address: the mask ignores the lowest bit, so first bytes 0xfc and
        // 0xfd both match.
        return std::equal(bytes, bytes + 16, loopback) || (bytes[0] & 0xfe) == 0xfc;
    }
    return false;
}

support::Result<std::string> check_provider_address(std::string_view raw)
{
    auto text = strip_url_noise(raw);
    auto scheme = url_scheme(text);
    if (!scheme)
        return Error("The provider address is invalid.");
    if (*scheme != "http" && *scheme != "https")
        return Error("The provider must use HTTP or HTTPS.");
    // For http and https a backslash separates like a slash (before the
    // query), as browsers read it; curl must see the same structure.
    auto query_start = std::min(text.find_first_of("?#"), text.size());
    std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(query_start), '\\', '/');

    auto url = ParsedUrl::parse(text);
    if (!url)
        return Error("The provider address is invalid.");
    auto user = url->part(CURLUPART_USER);
    auto password = url->part(CURLUPART_PASSWORD);
    // Searching the text for `#` also catches an empty fragment at the end.
    if ((user && !user->empty()) || (password && !password->empty()) || text.find('#') != std::string::npos)
        return Error("Credentials and fragments are not allowed in provider addresses.");
    if (auto query = url->part(CURLUPART_QUERY); query && has_credential_parameter(*query))
        return Error("Credentials are not allowed in provider query parameters.");
    if (*scheme == "http" && !is_local_host(*url->part(CURLUPART_HOST)))
        return Error("Unencrypted provider addresses are allowed only on this device or a private network.");
    auto serialised = url->part(CURLUPART_URL);
    if (!serialised)
        return Error("The provider address is invalid.");
    return *serialised;
}

} // namespace brin::assistant
