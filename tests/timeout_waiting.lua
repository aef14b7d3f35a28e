-- exit 2 --timeout 1
-- The time-out ends a script that waits past it with 2.
host.wait(60000)
error("the wait outlived the time-out")
