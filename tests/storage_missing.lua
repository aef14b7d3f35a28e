-- exit 3 --storage @WORK@/missing/sub
-- A storage folder that does not exist is a load failure.
error("never runs")
