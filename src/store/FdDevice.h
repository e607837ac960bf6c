#pragma once

#include <QByteArray>
#include <QIODevice>

/// An open file descriptor written through a QIODevice, with a buffer of its own: a failed
/// write keeps the system's reason (QFile's buffered writes lose it, and a failure of
/// their last flush goes unreported) and fails every write after it.
class FdDevice final : public QIODevice
{
public:
    static constexpr qsizetype Capacity = 64 * 1024;

    /// Takes `fd` (-1 for none: every write fails) and owns it.
    explicit FdDevice(int fd);
    ~FdDevice() override;

    /// Writes what is buffered; false with errorCode() when the system refused.
    bool writeBuffer();
    /// Writes what is buffered and waits until the disk holds the file; false with
    /// errorCode().
    bool sync();
    /// Closes the descriptor; false with errorCode() when anything failed, before or now.
    bool closeFile();

    int handle() const { return m_fd; }
    /// errno of the first failure; 0 when none.
    int errorCode() const { return m_error; }

protected:
    qint64 readData(char* data, qint64 size) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool writeAll(const char* data, qint64 size);
    bool failed(int code);

    int m_fd = -1;
    QByteArray m_buffer;
    int m_error = 0;
};
