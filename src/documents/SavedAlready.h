#pragma once

struct RecoveryRecord;

// Whether the file a kept text names already holds, byte for byte, what saving that text would
// write there: in its encoding, with its byte-order mark, and with CR LF, LF or CR breaks
// throughout, as 选项 > 换行符 may have it. Offering such a text
// back would ask the user to recover what is not lost (a kill that came after the save ended but
// before the kept text was let go). A text the encoding cannot hold whole is never saved
// already, nor one whose file cannot be read or whose bytes cannot be made here, nor one that
// was not read whole.
bool SavedAlready(const RecoveryRecord& record);
