#include "engine_fixture.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brin::assistant::testing {

namespace fs = std::filesystem;

int free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void write_fake_ollama(const fs::path& folder, int version_exit, const fs::path& env_record)
{
    fs::create_directories(folder);
    auto script = folder / "ollama";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "case \"$1\" in\n"
                          << "  --version) echo 'ollama version is 0.9.2'; exit " << version_exit << " ;;\n"
                          << "  serve) exec '" << FAKE_ENGINE_PATH << "' '" << env_record.string() << "' ;;\n"
                          << "esac\nexit 2\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace brin::assistant::testing
