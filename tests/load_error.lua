-- exit 3 --timeout 60
-- A script that does not compile is a load failure, 3.
this is not lua
