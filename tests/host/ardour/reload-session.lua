-- Loads the session that save-session.lua saved, lets the engine run a while (queued parameter changes reach the
-- plug-in with its next blocks) and prints every parameter's value as reloaded.
-- Usage: ardour7-lua reload-session.lua SESSION-FOLDER SESSION-NAME
local folder, name = arg[1], arg[2]
-- Ardour's own dummy backend (hidden unless asked for) runs the engine in real time without a sound server.
ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the dummy backend did not start")
assert (load_session (folder, name), "the session did not load")
sleep (1)

local insert = Session:get_remote_nth_route (0):nth_plugin (0)
assert (not insert:isnil (), "the session has no plug-in")
for i = 0, 17 do
	print (string.format ("reloaded %d %.6f", i, ARDOUR.LuaAPI.get_processor_param (insert, i, true)))
end
close_session ()
