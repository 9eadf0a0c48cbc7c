// A file of a test's own under TMPDIR (else /tmp), with a unique name, removed at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TempFile {
public:
    explicit TempFile(const std::string& stem) {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder != nullptr && *folder ? folder : "/tmp") + "/" + stem + "-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            m_path = pattern;
        }
    }
    ~TempFile() {
        if (!m_path.empty()) {
            std::filesystem::remove(m_path);
        }
    }
    const std::string& Path() const { return m_path; }
    // Fills it with a copy of the file, executable.
    bool CopyOf(const std::string& from) {
        std::error_code error;
        std::filesystem::copy_file(from, m_path, std::filesystem::copy_options::overwrite_existing,
                                   error);
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, error);
        return !error;
    }

private:
    std::string m_path;
};
