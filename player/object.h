// Root of the component classes: a virtual destructor and message dispatch.
#pragma once

#include "window_message.h"

namespace player {

class TObject {
public:
    virtual ~TObject() = default;

    // Hands a message to the handler the class declares for it. The base
    // declares none, so the message changes nothing and its result stays 0;
    // a derived class overrides this to handle its own messages.
    virtual void Dispatch(TMessage& Message) { (void)Message; }
};

}  // namespace player
