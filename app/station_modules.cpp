#include "app/station_modules.h"

#include "standby/module.h"

namespace zabu::app {

StationModules::StationModules(Station& st)
    : forwarding_relay_(*this),
      security_relay_(*this),
      poster_relay_(*this),
      friends_(st),
      icons_(st),
      server_(st, friends_, poster_relay_),
      home_(st, {forwarding_relay_, security_relay_, server_, server_, friends_}),
      forward_(st, {home_, friends_, friends_, server_, server_}),
      mailbox_(st, forward_),
      messages_(st),
      beacon_(home_),
      standby_(messages_, home_),
      hooks_(st, forward_, friends_, server_),
      poster_(st, hooks_),
      list_({hooks_, friends_, server_, mailbox_.users()}) {
    // Steps at the same point and order key run in the order they are
    // registered here: the modules by name, as the station has always had
    // them (the download journal before ZABU.EUR opens, ZABU.FRI closed
    // before ZABU.EUR).
    session::RunSteps& steps = st.steps;
    forward_.steps_add(steps);
    friends_.steps_add(steps);
    home_.steps_add(steps);
    mailbox_.steps_add(steps);
    server_.steps_add(steps);
    standby::steps_add(steps, messages_);

    // The mailbox hands itself over once ZABU.EUR is open (its step).
    st.handoffs.cron = &server_;
    st.handoffs.friends = &friends_;
    st.handoffs.icon = &icons_;
    st.handoffs.messages = &messages_;
    st.handoffs.beacon = &beacon_;
    st.handoffs.tunes = &tunes_;
    st.handoffs.caller = &caller_;
}

}  // namespace zabu::app
