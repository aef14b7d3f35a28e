-- exit 3 --no-such-option 1
-- An unknown option is a load failure, 3.
error("never runs")
