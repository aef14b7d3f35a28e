-- A stored BitTorrent task with one file, its info hash 0102...14.
INSERT INTO TaskBase(TaskId, CategoryId, Type, Status, SavePath, Name, Description,
                     RemovingToRecycleTime)
    VALUES(4398046511107, -1, 2, 7, '/tmp/find/', 'album', '', 0);
INSERT INTO BtTask(TaskId, SeedFile, InfoId, Tracker, DisplayName)
    VALUES(4398046511107, '/tmp/find/album.torrent', X'0102030405060708090A0B0C0D0E0F1011121314',
           '', 'album');
INSERT INTO BtFile(BtTaskId, Status, FileIndex, Visible, Download, FilePath, FileName, FileSize)
    VALUES(4398046511107, 0, 0, 1, 1, '', 'track.mp3', 1000);
