-- exit 2 --timeout 1
-- A C call that never returns gives the time-out no Lua code to unwind: the
-- host's watchdog ends the run with 2 once the grace after it has passed.
-- The search backtracks inside the string library, where no hook runs.
string.find(string.rep("a", 100000), ".-.-.-b")
error("the search returned")
