-- exit 2 --timeout 1
-- One C call that runs past the time-out (a backtracking match of about two
-- seconds, well before the watchdog) and then the script's end: no check runs
-- in between, yet the run went past its time-out.
string.find(string.rep("a", 350), ".-.-.-b")
