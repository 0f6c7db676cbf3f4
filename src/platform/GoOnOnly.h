#pragma once

// Mixed into an exception whose report offers only 继续: the command it ends is all that
// failed, and ending the program would gain nothing (a file that cannot be opened).
class GoOnOnly {
public:
    virtual ~GoOnOnly() = default;
};
