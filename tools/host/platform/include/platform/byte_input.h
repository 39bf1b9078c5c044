// Bytes read as they come from standard input or a file, in whole or in part,
// without blocking a stop request. The platform parts are
// byte_input_posix.cpp and byte_input_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class ReadStatus { Data, End, Stopped, Failed };

// Anything the tool reads bytes from: this, or a serial port.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Waits for bytes, the end or a stop. Data with count > 0; Failed with
    // the system's reason in error.
    virtual ReadStatus read(uint8_t *buffer, size_t size, size_t &count, std::string &error) = 0;
};

class ByteInput : public ByteReader {
public:
    // Standard input as raw bytes.
    static std::unique_ptr<ByteInput> standardInput();
    // A file or device opened for reading; null with the system's reason.
    static std::unique_ptr<ByteInput> openFile(const std::string &path, std::string &error);
    ~ByteInput() override;
    ByteInput(const ByteInput &) = delete;
    ByteInput &operator=(const ByteInput &) = delete;

    ReadStatus read(uint8_t *buffer, size_t size, size_t &count, std::string &error) override;

private:
    struct Source;  // the platform's descriptor or handle
    explicit ByteInput(std::unique_ptr<Source> source);
    std::unique_ptr<Source> source_;
};
