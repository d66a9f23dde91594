-- Loads the session that save-session.lua saved, lets the engine run a while (queued parameter changes reach the
-- plug-in with its next blocks) and prints every parameter's value as reloaded. Then saves those settings as a
-- user preset (Ardour's "Add" in its preset box), chooses the host preset "Quaker" and loads the user preset back,
-- as from Ardour's preset list, and prints every value again. Ardour holds its processing lock while it loads a
-- preset: a plug-in that calls back into it then hangs it, and the caller's time limit ends the run.
-- Usage: ardour7-lua reload-session.lua SESSION-FOLDER SESSION-NAME SCRIPTS-FOLDER
local folder, name = arg[1], arg[2]
dofile (arg[3] .. "/plugin-values.lua")
-- Ardour's own dummy backend (hidden unless asked for) runs the engine in real time without a sound server.
ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the dummy backend did not start")
assert (load_session (folder, name), "the session did not load")
sleep (1)

local insert = Session:get_remote_nth_route (0):nth_plugin (0)
assert (not insert:isnil (), "the session has no plug-in")
local plugin = insert:to_insert ():plugin (0)

local reloaded = values (insert)
for i = 0, 17 do
	print (string.format ("reloaded %d %.6f", i, reloaded[i]))
end

local mine = plugin:save_preset ("Mine")
assert (mine and mine.valid, "the user preset was not saved")
local quaker = plugin:preset_by_label ("Quaker")
assert (quaker and quaker.valid, "no preset Quaker")
assert (plugin:load_preset (quaker), "the preset Quaker did not load")
assert (waitFor (insert, function (v) return not same (v, reloaded) end), "Ardour's controls do not show Quaker")
assert (plugin:load_preset (plugin:preset_by_label ("Mine")), "the user preset did not load")
waitFor (insert, function (v) return same (v, reloaded) end)

for i = 0, 17 do
	print (string.format ("user-preset %d %.6f", i, ARDOUR.LuaAPI.get_processor_param (insert, i, true)))
end
close_session ()
