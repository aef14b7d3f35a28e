-- exit 2 --timeout 1
-- The time-out also ends a script that computes without ever waiting.
while true do end
