#include "jpeg/jpeg_bit_writer.h"

#include "platform/file.h"

void JpegBitWriter::WriteOut() {
    if (m_file != nullptr && m_size > 0) m_file->Write(m_out, static_cast<uint32_t>(m_size));
    if (m_memory != nullptr && m_size > 0) m_memory->insert(m_memory->end(), m_out, m_out + m_size);
    m_size = 0;
}

void JpegBitWriter::Flush() {
    EmitWholeBytes();
    WriteOut();
}

void JpegBitWriter::WriteBack(JpegBandDecoder& d) {
    Flush();
    d.outBitCount = static_cast<uint8_t>(m_count);
    d.outBitBuffer = m_count == 0 ? 0 : static_cast<uint32_t>(m_acc << (32 - m_count));
}
