-- exit 3 --storage storage
-- A storage folder that is not absolute (or not an existing folder) is a load
-- failure: the task database never lands in some other folder.
error("never runs")
