/*
 * Writes through a raw file descriptor with a 64 KiB buffer and remembers the errno of the first
 * failure, after which every write, flush and sync fails. writeData fills the buffer and flushes
 * it when it would overflow. sync flushes and then fsyncs, and closeFile closes the descriptor
 * once and reports any failure seen.
 */
#include "FdDevice.h"

#include <cerrno>
#include <unistd.h>

FdDevice::FdDevice(int fd)
    : m_fd(fd)
{
    m_buffer.reserve(Capacity);
    // Unbuffered hands every write straight to writeData, so m_buffer is the only buffer.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (fd < 0)
        failed(EBADF);
}

FdDevice::~FdDevice()
{
    closeFile();
}

bool FdDevice::writeBuffer()
{
    if (m_error != 0)
        return false;
    const bool written = writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return written;
}

bool FdDevice::sync()
{
    if (!writeBuffer())
        return false;
    return ::fsync(m_fd) == 0 || failed(errno);
}

bool FdDevice::closeFile()
{
    if (m_fd < 0)
        return m_error == 0;
    QIODevice::close();
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    return m_error == 0;
}

qint64 FdDevice::readData(char*, qint64)
{
    return -1;
}

qint64 FdDevice::writeData(const char* data, qint64 size)
{
    if (m_error != 0)
        return -1;
    if (m_buffer.size() + size > Capacity && !writeBuffer())
        return -1;
    // E.g. with 1000 bytes buffered, a write of 70000 bytes flushes the 1000, then goes out
    // directly because it is not smaller than Capacity.
    if (size >= Capacity)
        return writeAll(data, size) ? size : -1;
    m_buffer.append(data, size);
    return size;
}

bool FdDevice::writeAll(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (written == 0)
            return failed(EIO);
        data += written;
        size -= written;
    }
    return true;
}

bool FdDevice::failed(int code)
{
    if (m_error == 0) {
        m_error = code;
        setErrorString(qt_error_string(code));
    }
    return false;
}
