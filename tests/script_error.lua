-- exit 1 --timeout 60
-- A script error ends the run with 1.
host.log("before the error")
error("this script fails")
