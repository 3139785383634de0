#ifndef QV_HOST_INPUT_LINES_H
#define QV_HOST_INPUT_LINES_H

#include <string>
#include <vector>

namespace qvhost {

// Moves the whole lines at the front of `pending` to `lines`, without
// their line ends.
void takeWholeLines(std::string& pending, std::vector<std::string>& lines);
// Reads whatever whole lines are waiting on standard input, without
// blocking; false at its end (a last line without its newline counts).
bool readInputLines(std::string& pending, std::vector<std::string>& lines);

}  // namespace qvhost

#endif
